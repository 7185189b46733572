#pragma once
// A slider: a value between minValue and maxValue (whole numbers when asked), set by
// pressing or dragging along its own rectangle, or stepped by move events along its
// axis. onValueChanged runs whenever the value changes, except through the
// WithoutNotify setters.

#include "platform/ui/ChangeEvent.h"
#include "platform/ui/Selectable.h"

namespace engine::ui {

enum class SliderDirection { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
inline bool IsHorizontal(SliderDirection d) {
    return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft;
}
inline bool IsReversed(SliderDirection d) {
    return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}

class Slider : public Selectable,
               public IDragHandler,
               public IInitializePotentialDragHandler,
               public IMoveHandler {
  public:
    static constexpr const char* kTypeName = "UI.Slider";
    std::string_view TypeName() const override { return kTypeName; }

    float value() const { return value_; }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    // The value's place between the bounds, 0 to 1.
    float normalizedValue() const;
    void SetNormalizedValue(float normalized);
    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    // Changing a bound keeps the value inside the bounds, telling listeners when it moves.
    void SetMinValue(float value);
    void SetMaxValue(float value);
    bool wholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool whole);
    SliderDirection direction() const { return direction_; }
    void SetDirection(SliderDirection direction) { direction_ = direction; }

    ChangeEvent<float>& onValueChanged() { return onValueChanged_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnMove(AxisEventData& eventData) override;

  private:
    void Set(float value, bool notify);
    float Clamp(float value) const;
    void FollowPointer(const PointerEventData& eventData);
    float minValue_ = 0.f;
    float maxValue_ = 1.f;
    float value_ = 0.f;
    bool wholeNumbers_ = false;
    SliderDirection direction_ = SliderDirection::LeftToRight;
    ChangeEvent<float> onValueChanged_;
};

// The position of a screen point along the axis of the control's rect node, 0 at its
// start and 1 at its end (clamped), for controls that follow the pointer.
float AlongRect(const Component& control, Vector2 screen, SliderDirection direction);

}  // namespace engine::ui
