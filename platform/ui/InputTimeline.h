#pragma once
// A timeline of UI input actions for headless runs, read from JSON:
//
//   {"actions": [
//     {"frame": 30, "action": "Click", "target": "Canvas/Menu/Play"},
//     {"frame": 40, "action": "Drag", "target": "Canvas/Volume",
//      "from": [500, 100], "to": [700, 100], "steps": 5}
//   ]}
//
// Each action names the frame it runs in (1 = the first frame), what it does and the
// scene path of its object. The reader refuses anything it does not know (an unknown
// action or member, a value of the wrong type or range) with a message that says where.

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
};

struct InputAction {
    long frame = 0;
    InputActionKind kind = InputActionKind::Click;
    std::string target;  // a slash path from a scene root
    Vector2 from, to;    // Drag: screen points
    int steps = 1;       // Drag
    Vector2 amount;      // Move: x, y; Scroll: dx, dy
    std::string text;    // Type: text typed into an input field
};

struct InputTimelineResult {
    std::optional<std::vector<InputAction>> actions;  // in frame order (stable)
    std::string error;  // when actions is empty: what is wrong and where
};

InputTimelineResult ParseInputTimeline(std::string_view json);
std::string_view NameOf(InputActionKind kind);

}  // namespace engine::ui
