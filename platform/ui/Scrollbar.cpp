#include "platform/ui/Scrollbar.h"

#include <cmath>

namespace engine::ui {

void Scrollbar::SetNumberOfSteps(int steps) {
    numberOfSteps_ = steps < 0 ? 0 : steps;
    Set(value_, true);
}

void Scrollbar::Set(float value, bool notify) {
    if (std::isnan(value))
        return;
    float clamped = math::Clamp01(value);
    if (numberOfSteps_ > 1)
        clamped = std::round(clamped * (numberOfSteps_ - 1)) / (numberOfSteps_ - 1);
    if (clamped == value_)
        return;
    value_ = clamped;
    if (notify)
        onValueChanged_.Invoke(value_);
}

void Scrollbar::FollowPointer(const PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsInteractable())
        return;
    const float along = AlongRect(*this, eventData.position, direction_);
    const float travel = 1.f - size_;
    SetValue(travel > 0.f ? (along - size_ / 2.f) / travel : 0.f);
}

void Scrollbar::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    FollowPointer(eventData);
}

void Scrollbar::OnDrag(PointerEventData& eventData) {
    FollowPointer(eventData);
}

void Scrollbar::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

}  // namespace engine::ui
