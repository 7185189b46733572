#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Screen.h"

namespace engine::ui {

namespace {

struct Registry {
    std::vector<Canvas*> canvases;  // in drawing order once sorted
    bool sorted = true;
    std::uint64_t made = 0;
};
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

Canvas::Canvas() : madeAs_(TheRegistry().made++) {}

Canvas::~Canvas() {
    Unregister();
}

void Canvas::OnEnable() {
    Register();
}

void Canvas::OnDisable() {
    Unregister();
}

void Canvas::Register() {
    if (registered_)
        return;
    registered_ = true;
    Registry& registry = TheRegistry();
    registry.canvases.push_back(this);
    registry.sorted = false;
    SceneRevision::Bump();
}

void Canvas::Unregister() {
    if (!registered_)
        return;
    registered_ = false;
    std::erase(TheRegistry().canvases, this);  // removing keeps the order sorted
    SceneRevision::Bump();
}

void Canvas::SetSortingOrder(int order) {
    if (order == sortingOrder_)
        return;
    sortingOrder_ = order;
    SceneRevision::Bump();
    TheRegistry().sorted = !registered_ && TheRegistry().sorted;
}

const std::vector<Canvas*>& Canvas::InDrawingOrder() {
    Registry& registry = TheRegistry();
    if (!registry.sorted) {
        std::sort(registry.canvases.begin(), registry.canvases.end(),
                  [](const Canvas* a, const Canvas* b) {
                      return a->sortingOrder_ != b->sortingOrder_
                                 ? a->sortingOrder_ < b->sortingOrder_
                                 : a->madeAs_ < b->madeAs_;
                  });
        registry.sorted = true;
    }
    return registry.canvases;
}

void Canvas::SetReferenceResolution(Vector2 resolution) {
    if (resolution.x > 0.f && resolution.y > 0.f)
        referenceResolution_ = resolution;
    SceneRevision::Bump();
}

float Canvas::scaleFactor() const {
    // Blended in log space, so that matching halfway between a wider and a taller screen
    // scales by the geometric mean of the two ratios.
    const Vector2 screen = Screen::size();
    const float byWidth = std::log2(screen.x / referenceResolution_.x);
    const float byHeight = std::log2(screen.y / referenceResolution_.y);
    return std::exp2(byWidth + (byHeight - byWidth) * match_);
}

Vector2 Canvas::size() const {
    return Screen::size() / scaleFactor();
}

}  // namespace engine::ui
