#include "platform/window/UiInput.h"

#include "platform/engine/SceneObject.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"

namespace engine::window {

namespace {

// The selected object's input field while it is being edited, or nullptr.
ui::InputField* EditedField(ui::EventSystem& events) {
    SceneObject* selected = events.currentSelectedGameObject();
    auto* field = selected ? selected->GetComponent<ui::InputField>() : nullptr;
    return field && field->enabled() && field->isFocused() ? field : nullptr;
}

// The text without its last UTF-8 character.
std::string WithoutLastCharacter(std::string text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xC0) != 0x80)  // not a continuation byte: the character's start
            break;
    }
    return text;
}

void PressKey(ui::EventSystem& events, UiKey key) {
    SceneObject* selected = events.currentSelectedGameObject();
    if (!selected)
        return;
    switch (key) {
        case UiKey::Submit:
            events.Submit(selected);
            break;
        case UiKey::Cancel:
            events.Cancel(selected);
            break;
        case UiKey::Left:
            events.Move(selected, -1.f, 0.f);
            break;
        case UiKey::Right:
            events.Move(selected, 1.f, 0.f);
            break;
        case UiKey::Up:
            events.Move(selected, 0.f, 1.f);
            break;
        case UiKey::Down:
            events.Move(selected, 0.f, -1.f);
            break;
        case UiKey::Backspace:
            if (ui::InputField* field = EditedField(events))
                field->SetText(WithoutLastCharacter(field->text()));
            break;
    }
}

}  // namespace

void FeedUiInput(const UiInput& input) {
    ui::EventSystem& events = ui::EventSystem::current();
    switch (input.kind) {
        case UiInput::Kind::PointerMove:
            events.PointerMoveTo(input.position);
            break;
        case UiInput::Kind::PointerPress:
            events.PointerPress(input.position, input.button);
            break;
        case UiInput::Kind::PointerRelease:
            events.PointerRelease(input.position);
            break;
        case UiInput::Kind::TouchDown:
            events.TouchDown(input.finger, input.position);
            break;
        case UiInput::Kind::TouchUp:
            events.TouchUp(input.finger, input.position);
            break;
        case UiInput::Kind::Scroll:
            events.PointerScroll(input.position, input.scroll);
            break;
        case UiInput::Kind::Key:
            PressKey(events, input.key);
            break;
        case UiInput::Kind::Text:
            if (ui::InputField* field = EditedField(events))
                field->TypeText(input.text);
            break;
    }
}

}  // namespace engine::window
