#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace engine::ui {

float AlongRect(const Component& control, Vector2 screen, SliderDirection direction) {
    const bool horizontal = IsHorizontal(direction);
    const auto* rect = control.sceneObject().GetComponent<RectTransform>();
    if (!rect)
        return 0.f;
    const Rect box = rect->rect();
    const Vector2 local = rect->ScreenToLocal(screen);
    const float length = horizontal ? box.width : box.height;
    if (length <= 0.f)
        return 0.f;
    const float t =
        math::Clamp01(horizontal ? (local.x - box.x) / length : (local.y - box.y) / length);
    return IsReversed(direction) ? 1.f - t : t;
}

float Slider::Clamp(float value) const {
    const float low = std::min(minValue_, maxValue_);
    const float high = std::max(minValue_, maxValue_);
    value = std::clamp(value, low, high);
    return wholeNumbers_ ? std::round(value) : value;
}

void Slider::Set(float value, bool notify) {
    if (std::isnan(value))
        return;
    const float clamped = Clamp(value);
    if (clamped == value_)
        return;
    value_ = clamped;
    if (notify)
        onValueChanged_.Invoke(value_);
}

float Slider::normalizedValue() const {
    if (minValue_ == maxValue_)
        return 0.f;
    return math::Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

void Slider::SetNormalizedValue(float normalized) {
    SetValue(minValue_ + (maxValue_ - minValue_) * math::Clamp01(normalized));
}

void Slider::SetMinValue(float value) {
    minValue_ = value;
    Set(value_, true);
}

void Slider::SetMaxValue(float value) {
    maxValue_ = value;
    Set(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    Set(value_, true);
}

void Slider::FollowPointer(const PointerEventData& eventData) {
    if (eventData.button != InputButton::Left || !IsInteractable())
        return;
    SetNormalizedValue(AlongRect(*this, eventData.position, direction_));
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    FollowPointer(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
    FollowPointer(eventData);
}

void Slider::OnInitializePotentialDrag(PointerEventData& eventData) {
    eventData.useDragThreshold = false;
}

void Slider::OnMove(AxisEventData& eventData) {
    if (!IsInteractable())
        return;
    const bool along = IsHorizontal(direction_) ? (eventData.moveDir == MoveDirection::Left ||
                                                   eventData.moveDir == MoveDirection::Right)
                                                : (eventData.moveDir == MoveDirection::Up ||
                                                   eventData.moveDir == MoveDirection::Down);
    if (!along)
        return;
    const bool forward =
        eventData.moveDir == MoveDirection::Right || eventData.moveDir == MoveDirection::Up;
    const float step = wholeNumbers_ ? 1.f : (maxValue_ - minValue_) * 0.1f;
    SetValue(value_ + ((forward != IsReversed(direction_)) ? step : -step));
}

}  // namespace engine::ui
