#pragma once
// Input of the preview window in terms of the UI: pointer moves, presses, releases and
// wheel turns, fingers down, moved and lifted at points of the frame (pixels, origin at the
// lower-left corner), the keys that drive the selection and typed text. FeedUiInput hands one
// to the current event system: the pointer goes through hit testing; Enter submits and Escape
// cancels the selected object, arrows move from it; typed text and Backspace edit the selected
// input field while it is focused.
//
// A recording session journals each input fed here (it is where the window's input reaches
// the UI); a replaying one drops the live input and feeds the journal's through
// ReplayUiInput at the recorded frame's start instead. Main thread only.

#include <string>

#include "platform/engine/Math.h"
#include "platform/replay/Events.h"
#include "platform/ui/EventData.h"

namespace engine::window {

enum class UiKey { Submit, Cancel, Left, Right, Up, Down, Backspace };

struct UiInput {
    enum class Kind {
        PointerMove,
        PointerPress,
        PointerRelease,
        Scroll,
        Key,
        Text,
        TouchDown,
        TouchUp
    };
    Kind kind = Kind::PointerMove;
    Vector2 position;  // the pointer, for the pointer and touch kinds and Scroll
    int finger = 0;    // the finger id, for TouchDown (down or moved) and TouchUp
    Vector2 scroll;    // wheel steps, positive up and right
    ui::InputButton button = ui::InputButton::Left;
    UiKey key = UiKey::Submit;
    std::string text;  // UTF-8
};

void FeedUiInput(const UiInput& input);

// The journal's form of an input, and back (JournalError cannot occur: a decoded event
// holds only known operations, buttons and keys).
replay::UiInputEvent ToJournal(const UiInput& input);
UiInput FromJournal(const replay::UiInputEvent& event);

// Feeds a journaled input as the window fed it.
void ReplayUiInput(const replay::UiInputEvent& event);

}  // namespace engine::window
