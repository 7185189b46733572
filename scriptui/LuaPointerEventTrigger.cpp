/*
 * Forwards pointer, move and drag callbacks from the UI event system to script functions. Each
 * callback hands its event data to the inherited Handler under one fixed name, and CheckEventName
 * decides which names scripts can register.
 */
#include "scriptui/LuaPointerEventTrigger.h"

#include "scriptui/TesselUIEventName.h"

namespace Tessel {

using engine::ui::AxisEventData;
using engine::ui::PointerEventData;
using Names = TesselUIEventName;

// Must list each name dispatched by the methods below; a name left out could not be registered,
// and its callback would reach nobody.
bool LuaPointerEventTrigger::CheckEventName(const std::string& name) {
    return name == Names::POINTER_CLICK || name == Names::POINTER_DOWN ||
           name == Names::POINTER_ENTER || name == Names::POINTER_EXIT ||
           name == Names::POINTER_UP || name == Names::MOVE;
}

void LuaPointerEventTrigger::OnPointerClick(PointerEventData& eventData) {
    Handler(Names::POINTER_CLICK, eventData);
}
void LuaPointerEventTrigger::OnPointerDown(PointerEventData& eventData) {
    Handler(Names::POINTER_DOWN, eventData);
}
void LuaPointerEventTrigger::OnPointerEnter(PointerEventData& eventData) {
    Handler(Names::POINTER_ENTER, eventData);
}
void LuaPointerEventTrigger::OnPointerExit(PointerEventData& eventData) {
    Handler(Names::POINTER_EXIT, eventData);
}
void LuaPointerEventTrigger::OnPointerUp(PointerEventData& eventData) {
    Handler(Names::POINTER_UP, eventData);
}
// The one callback here with AxisEventData, so functions registered for this name get another kind
// of event data than the pointer ones.
void LuaPointerEventTrigger::OnMove(AxisEventData& eventData) {
    Handler(Names::MOVE, eventData);
}

// Drag names are kept apart from the pointer names: registering one of them on a
// LuaPointerEventTrigger is silently ignored, and the reverse holds too.
bool LuaDragEventTrigger::CheckEventName(const std::string& name) {
    return name == Names::BEGIN_DRAG || name == Names::END_DRAG || name == Names::DRAG ||
           name == Names::DROP;
}

void LuaDragEventTrigger::OnBeginDrag(PointerEventData& eventData) {
    Handler(Names::BEGIN_DRAG, eventData);
}
void LuaDragEventTrigger::OnDrag(PointerEventData& eventData) {
    Handler(Names::DRAG, eventData);
}
void LuaDragEventTrigger::OnDrop(PointerEventData& eventData) {
    Handler(Names::DROP, eventData);
}
void LuaDragEventTrigger::OnEndDrag(PointerEventData& eventData) {
    Handler(Names::END_DRAG, eventData);
}

}  // namespace Tessel
