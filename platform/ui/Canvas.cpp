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

void Canvas::SetRenderMode(RenderMode mode) {
    renderMode_ = mode;
    SceneRevision::Bump();
}

Camera* Canvas::worldCamera() const {
    return camera_.get();
}

void Canvas::SetWorldCamera(Camera* camera) {
    camera_ = camera;
    SceneRevision::Bump();
}

Camera* Canvas::drawingCamera() const {
    switch (renderMode_) {
        case RenderMode::ScreenSpaceOverlay:
            return nullptr;
        case RenderMode::ScreenSpaceCamera:
            return camera_.get();
        case RenderMode::WorldSpace:
            return camera_ ? camera_.get() : Camera::main();
    }
    return nullptr;
}

Rect Canvas::view() const {
    if (const Camera* camera = drawingCamera()) {
        const Vector4 viewport = camera->pixelRect();
        return {viewport.x, viewport.y, viewport.z, viewport.w};
    }
    const Vector2 screen = Screen::size();
    return {0.f, 0.f, screen.x, screen.y};
}

float Canvas::scaleFactor() const {
    if (inWorld())
        return 1.f;
    // Blended in log space, so that matching halfway between a wider and a taller screen
    // scales by the geometric mean of the two ratios.
    const Rect area = view();
    const float byWidth = std::log2(area.width / referenceResolution_.x);
    const float byHeight = std::log2(area.height / referenceResolution_.y);
    return std::exp2(byWidth + (byHeight - byWidth) * match_);
}

Vector2 Canvas::size() const {
    if (inWorld())
        return referenceResolution_;
    const Rect area = view();
    return Vector2{area.width, area.height} / scaleFactor();
}

Affine2D Canvas::canvasToScreen() const {
    if (!inWorld()) {
        const Rect area = view();
        const float scale = scaleFactor();
        return {scale, 0.f, 0.f, scale, area.x, area.y};
    }
    const Camera* camera = drawingCamera();
    if (!camera)
        return {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};  // unseen: nothing maps onto the screen
    const Node& at = node();
    const Vector3 origin = camera->WorldToScreenPoint(at.TransformPoint({0.f, 0.f, 0.f}));
    const Vector3 x = camera->WorldToScreenPoint(at.TransformPoint({1.f, 0.f, 0.f}));
    const Vector3 y = camera->WorldToScreenPoint(at.TransformPoint({0.f, 1.f, 0.f}));
    return {x.x - origin.x, x.y - origin.y, y.x - origin.x, y.y - origin.y, origin.x, origin.y};
}

Vector2 Canvas::ScreenToCanvas(Vector2 screen) const {
    if (!inWorld()) {
        const Rect area = view();
        return Vector2{screen.x - area.x, screen.y - area.y} / scaleFactor();
    }
    const Affine2D map = canvasToScreen();
    return map.determinant() == 0.f ? Vector2{} : map.Inverse().Apply(screen);
}

}  // namespace engine::ui
