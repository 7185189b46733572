#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace engine::ui {

bool RectFrame::TryFromCanvas(Vector2 canvas, Vector2& point) const {
    if (toCanvas.determinant() == 0.f)
        return false;
    point = toCanvas.Inverse().Apply(canvas);
    return true;
}

Vector2 RectFrame::FromCanvas(Vector2 canvas) const {
    Vector2 point;
    return TryFromCanvas(canvas, point) ? point : Vector2{};
}

Rect RectFrame::canvasRect() const {
    const Vector2 corners[4] = {ToCanvas({local.x, local.y}),
                                ToCanvas({local.x + local.width, local.y}),
                                ToCanvas({local.x, local.y + local.height}),
                                ToCanvas({local.x + local.width, local.y + local.height})};
    Vector2 low = corners[0], high = corners[0];
    for (const Vector2& corner : corners) {
        low = {std::min(low.x, corner.x), std::min(low.y, corner.y)};
        high = {std::max(high.x, corner.x), std::max(high.y, corner.y)};
    }
    return {low.x, low.y, high.x - low.x, high.y - low.y};
}

bool RectFrame::ContainsCanvasPoint(Vector2 canvas) const {
    Vector2 point;
    return TryFromCanvas(canvas, point) && Contains(local, point);
}

bool Contains(const Rect& rect, Vector2 point) {
    return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
           point.y <= rect.y + rect.height;
}

RectFrame CanvasFrame(const Canvas& canvas) {
    const Vector2 size = canvas.size();
    return {{}, {0.f, 0.f, size.x, size.y}};
}

Affine2D NodeToParent(const Node& node) {
    const Vector3 position = node.localPosition();
    const Vector3 scale = node.localScale();
    return Affine2D::Placement({position.x, position.y}, node.localRotation(), {scale.x, scale.y});
}

RectFrame FrameOf(const Node& node) {
    const SceneObject& object = node.sceneObject();
    if (const auto* canvas = object.GetComponent<Canvas>())
        return CanvasFrame(*canvas);
    const RectFrame parent = node.parent() ? FrameOf(*node.parent()) : RectFrame{};
    if (const auto* rect = object.GetComponent<RectTransform>())
        return rect->FrameIn(parent);
    return {parent.toCanvas * NodeToParent(node), parent.local};
}

Rect LocalRectOf(const Node& node) {
    const SceneObject& object = node.sceneObject();
    if (const auto* canvas = object.GetComponent<Canvas>())
        return CanvasFrame(*canvas).local;
    const Rect parent = node.parent() ? LocalRectOf(*node.parent()) : Rect{};
    if (const auto* rect = object.GetComponent<RectTransform>())
        return rect->RectIn(parent);
    return parent;
}

Rect RectTransform::RectIn(const Rect& box) const {
    const Vector2 size{box.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                       box.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

Vector2 RectTransform::PivotIn(const Rect& box) const {
    const Vector2 boxMin{box.x + anchorMin_.x * box.width, box.y + anchorMin_.y * box.height};
    const Vector2 boxMax{box.x + anchorMax_.x * box.width, box.y + anchorMax_.y * box.height};
    return {boxMin.x + (boxMax.x - boxMin.x) * pivot_.x + anchoredPosition_.x,
            boxMin.y + (boxMax.y - boxMin.y) * pivot_.y + anchoredPosition_.y};
}

Affine2D RectTransform::ToParent(const Rect& parentRect) const {
    const Vector3 scale = node().localScale();
    return Affine2D::Placement(PivotIn(parentRect), node().localRotation(), {scale.x, scale.y});
}

RectFrame RectTransform::FrameIn(const RectFrame& parent) const {
    return {parent.toCanvas * ToParent(parent.local), RectIn(parent.local)};
}

Vector3 RectTransform::PlacedPosition(Vector3 stored) const {
    const Node* parent = node().parent();
    const Vector2 pivot = PivotIn(parent ? LocalRectOf(*parent) : Rect{});
    return {pivot.x, pivot.y, stored.z};
}

Vector3 RectTransform::PlaceAt(Vector3 position) {
    const Node* parent = node().parent();
    const Vector2 now = PivotIn(parent ? LocalRectOf(*parent) : Rect{});
    anchoredPosition_ = anchoredPosition_ + Vector2{position.x - now.x, position.y - now.y};
    return {0.f, 0.f, position.z};
}

RectFrame RectTransform::frame() const {
    return FrameOf(node());
}

Rect RectTransform::rect() const {
    const Node* parent = node().parent();
    return RectIn(parent ? LocalRectOf(*parent) : Rect{});
}

Canvas* RectTransform::canvas() const {
    for (const Node* at = &node(); at; at = at->parent())
        if (auto* found = at->sceneObject().GetComponent<Canvas>())
            return found;
    return nullptr;
}

Rect RectTransform::screenRect() const {
    RectFrame space = frame();
    if (const Canvas* root = canvas())
        space.toCanvas = root->canvasToScreen() * space.toCanvas;
    return space.canvasRect();  // the bounds, in screen pixels now
}

Vector2 RectTransform::screenCenter() const {
    const RectFrame space = frame();
    const Rect& r = space.local;
    const Vector2 center = space.ToCanvas({r.x + r.width / 2.f, r.y + r.height / 2.f});
    const Canvas* root = canvas();
    return root ? root->CanvasToScreen(center) : center;
}

Vector2 RectTransform::ScreenToLocal(Vector2 screen) const {
    const Canvas* root = canvas();
    return frame().FromCanvas(root ? root->ScreenToCanvas(screen) : screen);
}

bool RectTransform::TryScreenToLocal(Vector2 screen, Vector2& local) const {
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y))
        return false;
    const Canvas* root = canvas();
    if (root && root->canvasToScreen().determinant() == 0.f)
        return false;
    return frame().TryFromCanvas(root ? root->ScreenToCanvas(screen) : screen, local);
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
    Vector2 local;
    return TryScreenToLocal(screen, local) && Contains(rect(), local);
}

}  // namespace engine::ui
