#include "platform/ui/HitTest.h"

#include <vector>

#include "platform/engine/SceneObject.h"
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

// `parent` (a point in the parent's space) in the space `toParent` maps from; false when
// that space is squashed flat. An unturned, unscaled child only subtracts its offset.
bool ToLocal(const Affine2D& toParent, Vector2 parent, Vector2& local) {
    if (toParent.a == 1.f && toParent.b == 0.f && toParent.c == 0.f && toParent.d == 1.f) {
        local = {parent.x - toParent.tx, parent.y - toParent.ty};
        return true;
    }
    if (toParent.determinant() == 0.f)
        return false;
    local = toParent.Inverse().Apply(parent);
    return true;
}

// Walks the subtree in drawing order with the point carried into each element's space,
// remembering the last element that holds it.
void Visit(const Node& node, const Rect& parentRect, Vector2 parentPoint, SceneObject*& hit) {
    SceneObject& object = node.sceneObject();
    if (!object.activeInHierarchy())
        return;
    Rect rect = parentRect;
    Vector2 point;
    if (const RectTransform* layout = PlacingRect(node)) {
        if (const CanvasGroup* group = layout->group(); group && !group->blocksRaycasts())
            return;
        rect = layout->RectIn(parentRect);
        if (!ToLocal(layout->ToParent(parentRect), parentPoint, point))
            return;
        const bool inside = Contains(rect, point);
        if (!inside && layout->clipsChildren())
            return;  // nothing below shows outside the mask
        if (inside && CatchesPointer(object))
            hit = &object;
    } else if (node.placement()) {
        return;  // a nested canvas is a layer of its own
    } else if (!ToLocal(NodeToParent(node), parentPoint, point)) {
        return;
    }
    for (const Node* child : node.children())
        Visit(*child, rect, point, hit);
}

}  // namespace

SceneObject* HitTest(Vector2 screen) {
    // Nothing here calls out, so the registry cannot change while it is read.
    const std::vector<Canvas*>& canvases = Canvas::InDrawingOrder();
    for (auto at = canvases.rbegin(); at != canvases.rend(); ++at) {
        const Canvas& canvas = **at;
        SceneObject* hit = nullptr;
        const Rect area = CanvasFrame(canvas).local;
        const Vector2 point = canvas.ScreenToCanvas(screen);
        for (const Node* child : canvas.node().children())
            Visit(*child, area, point, hit);
        if (hit)
            return hit;
    }
    return nullptr;
}

}  // namespace engine::ui
