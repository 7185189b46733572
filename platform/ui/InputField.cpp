#include "platform/ui/InputField.h"

#include "platform/ui/Text.h"

namespace engine::ui {

std::string InputField::Limited(std::string text) const {
    if (characterLimit_ <= 0)
        return text;
    int characters = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        if (starts && ++characters > characterLimit_) {
            text.resize(at);
            break;
        }
    }
    return text;
}

void InputField::Set(std::string text, bool notify) {
    text = Limited(std::move(text));
    if (text == text_)
        return;
    text_ = std::move(text);
    if (Text* shown = textComponent_.get())
        shown->SetText(text_);
    if (notify) {
        const std::string changed = text_;
        onValueChanged_.Invoke(changed);
    }
}

void InputField::SetCharacterLimit(int limit) {
    characterLimit_ = limit < 0 ? 0 : limit;
    Set(text_, true);
}

void InputField::SetTextComponent(Text* text) {
    textComponent_ = text;
    if (text)
        text->SetText(text_);
}

void InputField::TypeText(const std::string& typed) {
    if (focused_ && IsInteractable())
        SetText(text_ + typed);
}

void InputField::EndEdit() {
    focused_ = false;
    // A copy: a listener may change the text while the others still get this one.
    const std::string ended = text_;
    onEndEdit_.Invoke(ended);
}

void InputField::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left)
        ActivateInputField();
}

void InputField::OnSubmit(BaseEventData&) {
    if (focused_)
        EndEdit();
    else
        ActivateInputField();
}

void InputField::OnSelect(BaseEventData& eventData) {
    Selectable::OnSelect(eventData);
    ActivateInputField();
}

void InputField::OnDeselect(BaseEventData& eventData) {
    Selectable::OnDeselect(eventData);
    if (focused_)
        EndEdit();
}

}  // namespace engine::ui
