#include "platform/ui/Dropdown.h"

#include <algorithm>

#include "platform/ui/Text.h"

namespace engine::ui {

void Dropdown::Set(int value, bool notify) {
    const int last = static_cast<int>(options_.size()) - 1;
    const int clamped = std::clamp(value, 0, std::max(last, 0));
    const bool changed = clamped != value_;
    value_ = clamped;
    RefreshShownValue();
    if (changed && notify)
        onValueChanged_.Invoke(value_);
}

void Dropdown::SetOptions(std::vector<std::string> options) {
    options_ = std::move(options);
    Set(value_, true);
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    options_.insert(options_.end(), options.begin(), options.end());
    RefreshShownValue();
}

void Dropdown::SetCaptionText(Text* caption) {
    caption_ = caption;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    if (Text* caption = caption_.get())
        caption->SetText(value_ < static_cast<int>(options_.size()) ? options_[value_] : "");
}

void Dropdown::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left && IsInteractable())
        expanded_ = !expanded_;
}

void Dropdown::OnSubmit(BaseEventData&) {
    if (IsInteractable())
        expanded_ = !expanded_;
}

void Dropdown::OnCancel(BaseEventData&) {
    expanded_ = false;
}

}  // namespace engine::ui
