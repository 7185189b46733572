#include "platform/ui/ScrollRect.h"

#include <algorithm>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace engine::ui {

namespace {

// The place of the content on one axis: how far its start lies before the viewport's,
// as a share of the overflow.
float Along(float viewStart, float viewSize, float contentStart, float contentSize) {
    const float overflow = contentSize - viewSize;
    return overflow > 0.f ? math::Clamp01((viewStart - contentStart) / overflow) : 0.f;
}

}  // namespace

RectTransform* ScrollRect::viewport() const {
    if (RectTransform* set = viewport_.get())
        return set;
    return sceneObject().GetComponent<RectTransform>();
}

Vector2 ScrollRect::normalizedPosition() const {
    RectTransform* content = content_.get();
    RectTransform* view = viewport();
    if (!content || !view)
        return {};
    const Rect c = content->canvasRect();
    const Rect v = view->canvasRect();
    return {Along(v.x, v.width, c.x, c.width), Along(v.y, v.height, c.y, c.height)};
}

void ScrollRect::PutContentAt(Vector2 corner) {
    RectTransform* content = content_.get();
    const Rect now = content->canvasRect();
    Vector2 move = corner - Vector2{now.x, now.y};
    if (!horizontal_)
        move.x = 0.f;
    if (!vertical_)
        move.y = 0.f;
    // The move in canvas units, as the content's parent space measures it.
    const Node* parent = content->node().parent();
    const RectFrame space = parent ? FrameOf(*parent) : RectFrame{};
    Vector2 from, to;
    if (!space.TryFromCanvas({0.f, 0.f}, from) || !space.TryFromCanvas(move, to))
        return;
    content->SetAnchoredPosition(content->anchoredPosition() + (to - from));
}

void ScrollRect::Reposition(bool notify,
                            const std::function<Vector2(const Rect&, const Rect&)>& corner) {
    RectTransform* content = content_.get();
    RectTransform* view = viewport();
    if (!content || !view)
        return;
    const Vector2 before = normalizedPosition();
    PutContentAt(corner(content->canvasRect(), view->canvasRect()));
    const Vector2 after = normalizedPosition();
    if (notify && !(after == before))
        onValueChanged_.Invoke(after);
}

void ScrollRect::Place(Vector2 normalized, bool notify) {
    const auto start = [](float viewStart, float viewSize, float contentSize, float t) {
        const float overflow = std::max(contentSize - viewSize, 0.f);
        return viewStart - math::Clamp01(t) * overflow;
    };
    Reposition(notify, [&](const Rect& c, const Rect& v) {
        return Vector2{start(v.x, v.width, c.width, normalized.x),
                       start(v.y, v.height, c.height, normalized.y)};
    });
}

void ScrollRect::MoveContent(Vector2 canvasDelta) {
    // Kept inside: the content's start stays between (view end - content size) and view start.
    const auto bound = [](float start, float viewStart, float viewSize, float contentSize) {
        const float low = std::min(viewStart + viewSize - contentSize, viewStart);
        return std::clamp(start, low, viewStart);
    };
    Reposition(true, [&](const Rect& c, const Rect& v) {
        return Vector2{bound(c.x + canvasDelta.x, v.x, v.width, c.width),
                       bound(c.y + canvasDelta.y, v.y, v.height, c.height)};
    });
}

Vector2 ScrollRect::ScreenToCanvas(Vector2 screen) const {
    const RectTransform* view = viewport();
    const Canvas* canvas = view ? view->canvas() : nullptr;
    return canvas ? canvas->ScreenToCanvas(screen) : screen;
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) {}

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !isActiveAndEnabled())
        return;
    dragging_ = true;
    lastPointer_ = eventData.position;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_)
        return;
    const Vector2 delta = ScreenToCanvas(eventData.position) - ScreenToCanvas(lastPointer_);
    lastPointer_ = eventData.position;
    MoveContent(delta);
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
}

void ScrollRect::OnScroll(PointerEventData& eventData) {
    if (!isActiveAndEnabled())
        return;
    // Scrolling up (positive y) shows what lies above: the content moves down.
    Vector2 delta = eventData.scrollDelta * scrollSensitivity_;
    delta.y = -delta.y;
    MoveContent(delta);
}

}  // namespace engine::ui
