/*
 * Connects UI controls to script functions. LuaControlRelay looks up its control in Start,
 * subscribes through the derived class and undoes that in OnDestroy. The macro produces a relay
 * class for a control with a single value event, while LuaInputFieldEvent is written out because
 * it relays two. A change reaches a private method of the relay, which passes the value and its
 * event name to Handler in the base class, and this calls the registered script functions.
 */
#pragma once
// The relays of the UI controls' value changes. Each subscribes when it starts (before
// its first frame update), so a change made in the frame that added it is not relayed,
// and unsubscribes when destroyed, so a control that outlives it calls nothing stale.

#include <string>

#include "platform/engine/Callback.h"
#include "platform/engine/Math.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Scrollbar.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "scriptui/LuaEventComponent.h"
#include "scriptui/TesselUIEventName.h"

namespace Tessel {

// Finds the control on the relay's object when the relay starts.
template <class Control>
class LuaControlRelay : public LuaEventComponent {
  public:
    using ControlType = Control;

  protected:
    // If the object has no such control, control_ stays empty and nothing is subscribed, so the
    // relay receives no changes. The lookup is not repeated later.
    void Start() override {
        if (Control* control = sceneObject().template GetComponent<Control>()) {
            // Remembered so that OnDestroy unsubscribes from this same control without a second
            // lookup.
            control_ = control;
            Subscribe(*control);
        }
    }
    void OnDestroy() override {
        // Null when Start found no control or did not run, or when the control has gone first;
        // there is then nothing to detach.
        if (Control* control = control_.get())
            Unsubscribe(*control);
        // Comes after unsubscribing, so that the control is detached before the base class
        // disposes the script handles.
        LuaEventComponent::OnDestroy();
    }
    // Every listener added here must be removed in Unsubscribe, since the listeners point at the
    // relay itself.
    virtual void Subscribe(Control& control) = 0;
    virtual void Unsubscribe(Control& control) = 0;

  private:
    // Weak because control and relay can go in either order, and the relay must not rely on the
    // control still being there.
    engine::Weak<Control> control_;
};

// A relay of one control's onValueChanged under one event name.
#define TESSEL_VALUE_RELAY(Relay, Control, Value, EventName)                              \
    class Relay final : public LuaControlRelay<Control> {                                 \
      public:                                                                             \
        static constexpr const char* kTypeName = "Tessel." #Relay;                        \
        std::string_view TypeName() const override { return kTypeName; }                  \
        static bool CheckEventName(const std::string& name) { return name == EventName; } \
        bool CheckEvent(const std::string& pEventName) const override {                   \
            return CheckEventName(pEventName);                                            \
        }                                                                                 \
                                                                                          \
      protected:                                                                          \
        void Subscribe(Control& control) override {                                       \
            control.onValueChanged().AddListener(Listener());                             \
        }                                                                                 \
        void Unsubscribe(Control& control) override {                                     \
            control.onValueChanged().RemoveListener(Listener());                          \
        }                                                                                 \
                                                                                          \
      private:                                                                            \
        engine::Callback<void(Value)> Listener() {                                        \
            return engine::Callback<void(Value)>::Member(this, &Relay::OnValueChanged);   \
        }                                                                                 \
        void OnValueChanged(Value value) { Handler(EventName, value); }                   \
    }

// Here kTypeName becomes "Tessel.LuaSliderEvent", and a slider change runs OnValueChanged(float),
// which calls Handler with the slider's event name.
TESSEL_VALUE_RELAY(LuaSliderEvent, engine::ui::Slider, float,
                   TesselUIEventName::SLIIDER_VALUE_CHANGED);
TESSEL_VALUE_RELAY(LuaScrollbarEvent, engine::ui::Scrollbar, float,
                   TesselUIEventName::SCROLLBAR_VALUE_CHANGED);
// The third argument has to fit the parameter of the control's own onValueChanged listeners, here
// a Vector2; Handler receives the value in that type.
TESSEL_VALUE_RELAY(LuaScrollRectEvent, engine::ui::ScrollRect, engine::Vector2,
                   TesselUIEventName::SCROLL_RECT_VALUE_CHANGED);
TESSEL_VALUE_RELAY(LuaToggleEvent, engine::ui::Toggle, bool,
                   TesselUIEventName::TOGGLE_VALUE_CHANGED);
TESSEL_VALUE_RELAY(LuaDropdownEvent, engine::ui::Dropdown, int,
                   TesselUIEventName::DROPDOWN_VALUE_CHANGED);

#undef TESSEL_VALUE_RELAY

// The text-input relay: end of editing first, then each change.
class LuaInputFieldEvent final : public LuaControlRelay<engine::ui::InputField> {
  public:
    static constexpr const char* kTypeName = "Tessel.LuaInputFieldEvent";
    std::string_view TypeName() const override { return kTypeName; }
    // "InputField_onValueChanged", "InputField_onEndEdit".
    static bool CheckEventName(const std::string& name) {
        // These must be the names that OnEndEdit and OnChange pass to Handler. A name refused here
        // cannot be registered, so dispatching it would find no list.
        return name == TesselUIEventName::INPUT_FIELD_VALUE_CHANGED ||
               name == TesselUIEventName::INPUT_FIELD_END_EDIT;
    }
    // AddListener and RemoveListener ask through this virtual method; the static form answers the
    // same question without a relay object.
    bool CheckEvent(const std::string& pEventName) const override {
        return CheckEventName(pEventName);
    }

  protected:
    void Subscribe(engine::ui::InputField& field) override;
    void Unsubscribe(engine::ui::InputField& field) override;

  private:
    using Listener = engine::Callback<void(const std::string&)>;
    // Built anew for Subscribe and Unsubscribe alike, from the same object and method, so that the
    // removal names the listener that was added.
    Listener EndEditListener() { return Listener::Member(this, &LuaInputFieldEvent::OnEndEdit); }
    Listener ChangeListener() { return Listener::Member(this, &LuaInputFieldEvent::OnChange); }
    void OnEndEdit(const std::string& text) {
        Handler(TesselUIEventName::INPUT_FIELD_END_EDIT, text);
    }
    // Has no effect while no script function has been registered under this name, as Handler then
    // finds no list.
    void OnChange(const std::string& text) {
        Handler(TesselUIEventName::INPUT_FIELD_VALUE_CHANGED, text);
    }
};

}  // namespace Tessel
