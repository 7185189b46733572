/*
 * Declares two script relays that receive events by implementing the UI event system's handler
 * interfaces, so unlike the control relays they subscribe to nothing and need no Start. Both
 * inherit their registration lists and dispatch from LuaEventComponent and add the names they
 * accept and one override per event.
 */
#pragma once
// The relays of the UI event system's pointer, navigation and drag events.

#include <string>

#include "platform/ui/EventHandlers.h"
#include "scriptui/LuaEventComponent.h"

namespace Tessel {

// A new event needs three things together: its handler interface in this list, an override that
// calls Handler, and its name in CheckEventName.
class LuaPointerEventTrigger : public LuaEventComponent,
                               public engine::ui::IPointerClickHandler,
                               public engine::ui::IPointerDownHandler,
                               public engine::ui::IPointerEnterHandler,
                               public engine::ui::IPointerExitHandler,
                               public engine::ui::IPointerUpHandler,
                               public engine::ui::IMoveHandler {
  public:
    static constexpr const char* kTypeName = "Tessel.LuaPointerEventTrigger";
    std::string_view TypeName() const override { return kTypeName; }

    // "onClick", "onDown", "onEnter", "onExit", "onUp", "onMove".
    static bool CheckEventName(const std::string& name);
    // Without this override the base class would refuse every name, and AddListener would register
    // nothing.
    bool CheckEvent(const std::string& pEventName) const override {
        return CheckEventName(pEventName);
    }

    // The event data is passed by reference through Handler, without a copy being made on the way
    // there.
    void OnPointerClick(engine::ui::PointerEventData& eventData) override;
    void OnPointerDown(engine::ui::PointerEventData& eventData) override;
    void OnPointerEnter(engine::ui::PointerEventData& eventData) override;
    void OnPointerExit(engine::ui::PointerEventData& eventData) override;
    void OnPointerUp(engine::ui::PointerEventData& eventData) override;
    void OnMove(engine::ui::AxisEventData& eventData) override;
};

// Separate from the pointer relay, so an object can take part in pointer events without also
// implementing the drag interfaces.
class LuaDragEventTrigger : public LuaEventComponent,
                            public engine::ui::IBeginDragHandler,
                            public engine::ui::IDragHandler,
                            public engine::ui::IDropHandler,
                            public engine::ui::IEndDragHandler {
  public:
    static constexpr const char* kTypeName = "Tessel.LuaDragEventTrigger";
    std::string_view TypeName() const override { return kTypeName; }

    // "onBeginDrag", "onEndDrag", "onDrag", "onDrop".
    static bool CheckEventName(const std::string& name);
    // Makes the inherited AddListener and RemoveListener accept the four drag names and ignore
    // others.
    bool CheckEvent(const std::string& pEventName) const override {
        return CheckEventName(pEventName);
    }

    void OnBeginDrag(engine::ui::PointerEventData& eventData) override;
    void OnDrag(engine::ui::PointerEventData& eventData) override;
    void OnDrop(engine::ui::PointerEventData& eventData) override;
    void OnEndDrag(engine::ui::PointerEventData& eventData) override;
};

}  // namespace Tessel
