#pragma once
// A scroll view: a content rect node moved inside a viewport (the scroll view's own rect
// node unless another is set) by dragging or scrolling, kept inside the viewport's
// bounds. normalizedPosition is the content's place on each axis, (0, 0) with its
// lower-left corner at the viewport's and (1, 1) with its upper-right corner there; an
// axis on which the content does not overflow reads 0. onValueChanged runs whenever
// the position changes, except through SetNormalizedPositionWithoutNotify.

#include <functional>

#include "platform/engine/Object.h"
#include "platform/ui/ChangeEvent.h"
#include "platform/ui/EventHandlers.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

class ScrollRect : public engine::Component,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
  public:
    static constexpr const char* kTypeName = "UI.ScrollRect";
    std::string_view TypeName() const override { return kTypeName; }

    RectTransform* content() const { return content_.get(); }
    void SetContent(RectTransform* content) { content_ = content; }
    // The viewport set, or the scroll view's own rect node.
    RectTransform* viewport() const;
    void SetViewport(RectTransform* viewport) { viewport_ = viewport; }
    bool horizontal() const { return horizontal_; }
    void SetHorizontal(bool on) { horizontal_ = on; }
    bool vertical() const { return vertical_; }
    void SetVertical(bool on) { vertical_ = on; }
    // Canvas units moved per unit of scroll delta.
    float scrollSensitivity() const { return scrollSensitivity_; }
    void SetScrollSensitivity(float sensitivity) { scrollSensitivity_ = sensitivity; }

    Vector2 normalizedPosition() const;
    void SetNormalizedPosition(Vector2 position) { Place(position, true); }
    void SetNormalizedPositionWithoutNotify(Vector2 position) { Place(position, false); }
    bool dragging() const { return dragging_; }

    ChangeEvent<Vector2>& onValueChanged() { return onValueChanged_; }

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;

  private:
    // Moves the content by a distance in canvas units, within bounds; notifies on change.
    void MoveContent(Vector2 canvasDelta);
    void Place(Vector2 normalized, bool notify);
    // Moves the content's lower-left corner to where `corner` (given the content's and the
    // viewport's rectangles in canvas units) puts it; tells listeners of a change.
    void Reposition(bool notify, const std::function<Vector2(const Rect&, const Rect&)>& corner);
    // Moves the content so that its lower-left corner lands at `corner` (canvas units).
    void PutContentAt(Vector2 corner);
    Vector2 ScreenToCanvas(Vector2 screen) const;

    Weak<RectTransform> content_;
    Weak<RectTransform> viewport_;
    bool horizontal_ = true;
    bool vertical_ = true;
    bool dragging_ = false;
    float scrollSensitivity_ = 1.f;
    Vector2 lastPointer_;
    ChangeEvent<Vector2> onValueChanged_;
};

}  // namespace engine::ui
