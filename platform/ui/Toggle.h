#pragma once
// A toggle (check box), optionally in a ToggleGroup, where at most one toggle is on: a
// toggle switched on switches the group's other toggles off, and the one toggle on
// cannot be switched off unless the group allows it. A left click or a submit flips
// it. onValueChanged runs whenever isOn changes, except through SetIsOnWithoutNotify.
// While one toggle of a group switches on (its others going off and all of them
// notifying), switching another of the group on is refused with a warning, so
// listeners that switch toggles back cannot loop without end.

#include <vector>

#include "platform/engine/Object.h"
#include "platform/ui/ChangeEvent.h"
#include "platform/ui/Selectable.h"

namespace engine::ui {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
  public:
    static constexpr const char* kTypeName = "UI.Toggle";
    std::string_view TypeName() const override { return kTypeName; }

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    ToggleGroup* group() const { return group_.get(); }
    // Joins the group (leaving the one before); nullptr leaves it.
    void SetGroup(ToggleGroup* group);

    ChangeEvent<bool>& onValueChanged() { return onValueChanged_; }

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData& eventData) override;

  protected:
    void OnDestroy() override { SetGroup(nullptr); }

  private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    // Switches the group's others off, then notifies this toggle's change when asked.
    void SwitchOthersOff(ToggleGroup& group, bool notify);

    bool isOn_ = false;
    Weak<ToggleGroup> group_;
    ChangeEvent<bool> onValueChanged_;
};

class ToggleGroup : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.ToggleGroup";
    std::string_view TypeName() const override { return kTypeName; }

    bool allowSwitchOff() const { return allowSwitchOff_; }
    void SetAllowSwitchOff(bool allow) { allowSwitchOff_ = allow; }
    bool AnyTogglesOn() const;
    // The members that are on.
    std::vector<Toggle*> ActiveToggles() const;
    // Switches every member off (notifying) when switching off is allowed.
    void SetAllTogglesOff();

  private:
    friend class Toggle;
    std::vector<Toggle*> Members() const;

    std::vector<Weak<Toggle>> toggles_;
    bool allowSwitchOff_ = false;
    // A toggle switching on is switching the others off and telling its listeners; no
    // other toggle of the group may switch on meanwhile.
    bool switching_ = false;
};

}  // namespace engine::ui
