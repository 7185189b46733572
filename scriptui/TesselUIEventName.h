#pragma once
// The names under which scripts register for UI events (compared exactly).

namespace Tessel {

struct TesselUIEventName {
    static constexpr const char* POINTER_CLICK = "onClick";
    static constexpr const char* POINTER_DOWN = "onDown";
    static constexpr const char* POINTER_ENTER = "onEnter";
    static constexpr const char* POINTER_UP = "onUp";
    static constexpr const char* POINTER_EXIT = "onExit";
    static constexpr const char* MOVE = "onMove";
    static constexpr const char* BEGIN_DRAG = "onBeginDrag";
    static constexpr const char* END_DRAG = "onEndDrag";
    static constexpr const char* DRAG = "onDrag";
    static constexpr const char* DROP = "onDrop";
    static constexpr const char* SLIIDER_VALUE_CHANGED = "Slider_onValueChanged";
    static constexpr const char* SCROLLBAR_VALUE_CHANGED = "Scrollbar_onValueChanged";
    static constexpr const char* SCROLL_RECT_VALUE_CHANGED = "ScrollRect_onValueChanged";
    static constexpr const char* TOGGLE_VALUE_CHANGED = "Toggle_onValueChanged";
    static constexpr const char* DROPDOWN_VALUE_CHANGED = "Dropdown_onValueChanged";
    static constexpr const char* INPUT_FIELD_END_EDIT = "InputField_onEndEdit";
    static constexpr const char* INPUT_FIELD_VALUE_CHANGED = "InputField_onValueChanged";
};

}  // namespace Tessel
