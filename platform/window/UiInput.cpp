#include "platform/window/UiInput.h"

#include "platform/engine/SceneObject.h"
#include "platform/replay/Session.h"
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

// The journal's numbers follow the window's kinds, buttons and keys.
static_assert(static_cast<int>(UiInput::Kind::Text) + 1 ==
              static_cast<int>(replay::UiInputEvent::Op::Text));
static_assert(static_cast<int>(ui::InputButton::Middle) == replay::UiInputEvent::kLastButton);
static_assert(static_cast<int>(UiKey::Backspace) == replay::UiInputEvent::kLastKey);

// Set while a journaled input is fed.
bool applyingJournal = false;

// Journals the input while recording; false when it must be dropped, which is a live input
// while replaying.
bool Journaled(const UiInput& input) {
    replay::Session* session = replay::Session::Current();
    if (session == nullptr)
        return true;
    if (session == replay::Session::Recording()) {
        session->Add(replay::EventKind::UiInput, ToJournal(input).Encode());
        return true;
    }
    return applyingJournal || replay::Session::Replaying() == nullptr;
}

}  // namespace

replay::UiInputEvent ToJournal(const UiInput& input) {
    replay::UiInputEvent event;
    event.op = static_cast<replay::UiInputEvent::Op>(static_cast<int>(input.kind) + 1);
    event.x = input.position.x;
    event.y = input.position.y;
    event.scrollX = input.scroll.x;
    event.scrollY = input.scroll.y;
    event.button = static_cast<std::uint8_t>(input.button);
    event.key = static_cast<std::uint8_t>(input.key);
    event.text = input.text;
    event.finger = input.finger;
    return event;
}

UiInput FromJournal(const replay::UiInputEvent& event) {
    UiInput input;
    input.kind = static_cast<UiInput::Kind>(static_cast<int>(event.op) - 1);
    input.position = {event.x, event.y};
    input.scroll = {event.scrollX, event.scrollY};
    input.button = static_cast<ui::InputButton>(event.button);
    input.key = static_cast<UiKey>(event.key);
    input.text = event.text;
    input.finger = event.finger;
    return input;
}

void ReplayUiInput(const replay::UiInputEvent& event) {
    // Cleared however the handlers leave, so later live input is still dropped.
    struct Applying {
        Applying() { applyingJournal = true; }
        ~Applying() { applyingJournal = false; }
    } applying;
    FeedUiInput(FromJournal(event));
}

void FeedUiInput(const UiInput& input) {
    if (!Journaled(input))
        return;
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
