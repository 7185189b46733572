#include "platform/ui/RectTransform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace engine::ui {

Vector2 RectFrame::FromCanvas(Vector2 canvas) const {
    return {scale.x != 0.f ? (canvas.x - origin.x) / scale.x : 0.f,
            scale.y != 0.f ? (canvas.y - origin.y) / scale.y : 0.f};
}

Rect RectFrame::canvasRect() const {
    const Vector2 a = ToCanvas({local.x, local.y});
    const Vector2 b = ToCanvas({local.x + local.width, local.y + local.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool Contains(const Rect& rect, Vector2 point) {
    return point.x >= rect.x && point.x <= rect.x + rect.width && point.y >= rect.y &&
           point.y <= rect.y + rect.height;
}

RectFrame CanvasFrame(const Canvas& canvas) {
    const Vector2 size = canvas.size();
    return {{0.f, 0.f}, {1.f, 1.f}, {0.f, 0.f, size.x, size.y}};
}

RectFrame FrameOf(const Node& node) {
    const SceneObject& object = node.sceneObject();
    if (const auto* canvas = object.GetComponent<Canvas>())
        return CanvasFrame(*canvas);
    const RectFrame parent = node.parent() ? FrameOf(*node.parent()) : RectFrame{};
    if (const auto* rect = object.GetComponent<RectTransform>())
        return rect->FrameIn(parent);
    return parent;
}

RectFrame RectTransform::FrameIn(const RectFrame& parent) const {
    const Rect& box = parent.local;
    const Vector2 boxMin{box.x + anchorMin_.x * box.width, box.y + anchorMin_.y * box.height};
    const Vector2 boxMax{box.x + anchorMax_.x * box.width, box.y + anchorMax_.y * box.height};
    const Vector2 size = boxMax - boxMin + sizeDelta_;
    const Vector2 pivotInParent{boxMin.x + (boxMax.x - boxMin.x) * pivot_.x + anchoredPosition_.x,
                                boxMin.y + (boxMax.y - boxMin.y) * pivot_.y + anchoredPosition_.y};
    const Vector3 scale = node().localScale();
    RectFrame frame;
    frame.origin = parent.ToCanvas(pivotInParent);
    frame.scale = {parent.scale.x * scale.x, parent.scale.y * scale.y};
    frame.local = {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
    return frame;
}

RectFrame RectTransform::frame() const {
    return FrameOf(node());
}

Canvas* RectTransform::canvas() const {
    for (const Node* at = &node(); at; at = at->parent())
        if (auto* found = at->sceneObject().GetComponent<Canvas>())
            return found;
    return nullptr;
}

Rect RectTransform::screenRect() const {
    const Rect inCanvas = canvasRect();
    const float scale = canvas() ? canvas()->scaleFactor() : 1.f;
    return {inCanvas.x * scale, inCanvas.y * scale, inCanvas.width * scale,
            inCanvas.height * scale};
}

Vector2 RectTransform::screenCenter() const {
    const Rect r = screenRect();
    return {r.x + r.width / 2.f, r.y + r.height / 2.f};
}

Vector2 RectTransform::ScreenToLocal(Vector2 screen) const {
    const Canvas* root = canvas();
    return frame().FromCanvas(root ? root->ScreenToCanvas(screen) : screen);
}

bool RectTransform::TryScreenToLocal(Vector2 screen, Vector2& local) const {
    if (!std::isfinite(screen.x) || !std::isfinite(screen.y))
        return false;
    const RectFrame space = frame();
    const Canvas* root = canvas();
    if (space.scale.x == 0.f || space.scale.y == 0.f || (root && root->scaleFactor() == 0.f))
        return false;
    local = space.FromCanvas(root ? root->ScreenToCanvas(screen) : screen);
    return true;
}

bool RectTransform::ContainsScreenPoint(Vector2 screen) const {
    return Contains(rect(), ScreenToLocal(screen));
}

}  // namespace engine::ui
