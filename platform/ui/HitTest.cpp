#include "platform/ui/HitTest.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

namespace {

bool CatchesPointer(const SceneObject& object) {
    for (const auto& component : object.components())
        if (auto* graphic = dynamic_cast<const Graphic*>(component.get());
            graphic && graphic->alive() && graphic->enabled() && graphic->raycastTarget())
            return true;
    return false;
}

// The rect node and the canvas of an object, found in one pass by exact type (both
// classes are final), which is what keeps a walk over thousands of elements cheap.
struct Layout {
    const RectTransform* rect = nullptr;
    bool canvas = false;
};
Layout LayoutOf(const SceneObject& object) {
    Layout layout;
    for (const auto& component : object.components()) {
        const auto& held = *component;  // dereferenced outside typeid (clang warns inside)
        const std::type_info& type = typeid(held);
        if (type == typeid(RectTransform) && !layout.rect && component->alive())
            layout.rect = static_cast<const RectTransform*>(component.get());
        else if (type == typeid(Canvas) && component->alive())
            layout.canvas = true;
    }
    return layout;
}

// Walks the subtree in drawing order, remembering the last element that holds the point.
void Visit(Node& node, const RectFrame& parent, Vector2 point, SceneObject*& hit) {
    SceneObject& object = node.sceneObject();
    if (!object.activeInHierarchy())
        return;
    const Layout layout = LayoutOf(object);
    if (layout.canvas)
        return;  // a nested canvas is a layer of its own
    RectFrame frame = parent;
    if (layout.rect) {
        frame = layout.rect->FrameIn(parent);
        if (Contains(frame.local, frame.FromCanvas(point)) && CatchesPointer(object))
            hit = &object;
    }
    for (Node* child : node.children())
        Visit(*child, frame, point, hit);
}

}  // namespace

SceneObject* HitTest(Vector2 screen) {
    std::vector<Canvas*> canvases;
    for (Canvas* canvas : Engine::FindObjectsOfType<Canvas>())
        if (canvas->enabled())
            canvases.push_back(canvas);
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder() > b->sortingOrder();
    });
    // Among equal orders the canvas made later is drawn later, so it is tried first.
    for (auto begin = canvases.begin(); begin != canvases.end();) {
        auto end = std::find_if(begin, canvases.end(), [&](const Canvas* c) {
            return c->sortingOrder() != (*begin)->sortingOrder();
        });
        std::reverse(begin, end);
        begin = end;
    }
    for (Canvas* canvas : canvases) {
        SceneObject* hit = nullptr;
        const RectFrame frame = CanvasFrame(*canvas);
        const Vector2 point = canvas->ScreenToCanvas(screen);
        for (Node* child : canvas->node().children())
            Visit(*child, frame, point, hit);
        if (hit)
            return hit;
    }
    return nullptr;
}

}  // namespace engine::ui
