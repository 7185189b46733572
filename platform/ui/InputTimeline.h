#pragma once
// A timeline of UI input actions for headless runs, read from JSON:
//
//   {"actions": [
//     {"frame": 30, "action": "Click", "target": "Canvas/Menu/Play"},
//     {"frame": 40, "action": "Drag", "target": "Canvas/Volume",
//      "from": [500, 100], "to": [700, 100], "steps": 5},
//     {"frame": 50, "action": "Key", "key": "space"},
//     {"frame": 60, "action": "TouchDown", "finger": 1, "at": [300, 200]}
//   ]}
//
// Each action names the frame it runs in (1 = the first frame), what it does and the
// scene path of its object. The key and touch actions feed the scripts' input state
// (engine::Input) and name no object: KeyDown / KeyUp press and release a key, Key
// presses it in its frame and releases it in the next; TouchDown puts a finger down
// (or moves it there), TouchMove moves it, TouchUp lifts it; the UI event system gets the
// fingers too, one pointer each. The reader refuses anything it does
// not know (an unknown action or member, a value of the wrong type or range) with a message that
// says where.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace engine::ui {

enum class InputActionKind {
    Click,
    PointerDown,
    PointerUp,
    PointerEnter,
    PointerExit,
    Drag,
    Move,
    Scroll,
    Submit,
    Cancel,
    Select,
    Type,
    KeyDown,
    KeyUp,
    Key,
    TouchDown,
    TouchMove,
    TouchUp,
};

// Whether the kind feeds the input state rather than acting on an object.
bool FeedsInputState(InputActionKind kind);

struct InputAction {
    long frame = 0;
    InputActionKind kind = InputActionKind::Click;
    std::string target;  // a slash path from a scene root
    Vector2 from, to;    // Drag: screen points
    int steps = 1;       // Drag
    Vector2 amount;      // Move: x, y; Scroll: dx, dy
    std::string text;    // Type: text typed into an input field
    std::string key;     // KeyDown, KeyUp: the key's name
    int finger = 0;      // touches: the finger's id, 0 to 9
    Vector2 at;          // touches: a screen point
};

struct InputTimelineResult {
    std::optional<std::vector<InputAction>> actions;  // in frame order (stable)
    std::string error;  // when actions is empty: what is wrong and where
};

InputTimelineResult ParseInputTimeline(std::string_view json);
std::string_view NameOf(InputActionKind kind);

}  // namespace engine::ui
