#pragma once
// A text input field. A click or selection starts editing; typed text (TypeText) is
// added while editing, up to characterLimit characters (0: no limit); submit, EndEdit
// or losing the selection ends editing. onValueChanged runs after each change of the
// text (also when set from code, except through SetTextWithoutNotify), onEndEdit with
// the text when editing ends. The text component, when set, shows the text.

#include <string>

#include "platform/engine/Object.h"
#include "platform/ui/ChangeEvent.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Text.h"

namespace engine::ui {

class InputField : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    static constexpr const char* kTypeName = "UI.InputField";
    std::string_view TypeName() const override { return kTypeName; }

    const std::string& text() const { return text_; }
    void SetText(std::string text) { Set(std::move(text), true); }
    void SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }
    int characterLimit() const { return characterLimit_; }
    void SetCharacterLimit(int limit);
    Text* textComponent() const { return textComponent_.get(); }
    void SetTextComponent(Text* text);
    bool isFocused() const { return focused_; }

    void ActivateInputField() { focused_ = IsInteractable(); }
    // Adds typed text at the end while editing; nothing otherwise.
    void TypeText(const std::string& typed);
    // Ends editing and runs onEndEdit with the text.
    void EndEdit();

    ChangeEvent<const std::string&>& onValueChanged() { return onValueChanged_; }
    ChangeEvent<const std::string&>& onEndEdit() { return onEndEdit_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;
    void OnSelect(BaseEventData& eventData) override;
    void OnDeselect(BaseEventData& eventData) override;

  private:
    void Set(std::string text, bool notify);
    // The text cut to the character limit, at a whole UTF-8 character.
    std::string Limited(std::string text) const;

    std::string text_;
    int characterLimit_ = 0;
    bool focused_ = false;
    Weak<Text> textComponent_;
    ChangeEvent<const std::string&> onValueChanged_;
    ChangeEvent<const std::string&> onEndEdit_;
};

}  // namespace engine::ui
