#pragma once
// A scroll bar: a value from 0 to 1 (in numberOfSteps steps when that is above 1), the
// handle's size as a share of the bar, set by pressing or dragging along the bar.
// onValueChanged runs whenever the value changes, except through SetValueWithoutNotify.

#include "platform/ui/ChangeEvent.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"

namespace engine::ui {

class Scrollbar : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
  public:
    static constexpr const char* kTypeName = "UI.Scrollbar";
    std::string_view TypeName() const override { return kTypeName; }

    float value() const { return value_; }
    void SetValue(float value) { Set(value, true); }
    void SetValueWithoutNotify(float value) { Set(value, false); }
    float size() const { return size_; }
    void SetSize(float size) { size_ = math::Clamp01(size); }
    int numberOfSteps() const { return numberOfSteps_; }
    void SetNumberOfSteps(int steps);
    SliderDirection direction() const { return direction_; }
    void SetDirection(SliderDirection direction) { direction_ = direction; }

    ChangeEvent<float>& onValueChanged() { return onValueChanged_; }

    void OnPointerDown(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnInitializePotentialDrag(PointerEventData& eventData) override;

  private:
    void Set(float value, bool notify);
    void FollowPointer(const PointerEventData& eventData);

    float value_ = 0.f;
    float size_ = 0.2f;
    int numberOfSteps_ = 0;
    SliderDirection direction_ = SliderDirection::LeftToRight;
    ChangeEvent<float> onValueChanged_;
};

}  // namespace engine::ui
