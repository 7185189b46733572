#include "platform/ui/Toggle.h"

#include <algorithm>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace engine::ui {

void Toggle::SetGroup(ToggleGroup* group) {
    if (ToggleGroup* old = group_.get())
        std::erase_if(old->toggles_,
                      [this](const Weak<Toggle>& t) { return !t || t.get() == this; });
    group_ = group;
    if (!group)
        return;
    group->toggles_.push_back(this);
    // Joining on: the group's others go off, as when switched on inside the group.
    if (isOn_)
        SwitchOthersOff(*group, false);
}

// The others' change listeners may switch toggles of this group again; a switch already
// in progress refuses to start another (see Set), so this ends.
void Toggle::SwitchOthersOff(ToggleGroup& group, bool notify) {
    Weak<ToggleGroup> held(&group);
    const bool outer = group.switching_;  // joining the group from a listener nests
    group.switching_ = true;
    for (const Weak<Toggle>& other : std::vector<Weak<Toggle>>(group.toggles_))
        if (other && other.get() != this && other->isOn_)
            other->Set(false, true);
    if (notify)
        onValueChanged_.Invoke(isOn_);
    if (ToggleGroup* still = held.get())
        still->switching_ = outer;
}

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_)
        return;
    ToggleGroup* group = group_.get();
    if (!on && group && !group->allowSwitchOff_ && group->ActiveToggles().size() <= 1)
        return;  // the group's one toggle on stays on
    if (on && group && group->switching_) {
        Log::Warning("Toggle '" + sceneObject().name() +
                     "': switched on while its group is switching; ignored");
        return;
    }
    isOn_ = on;
    if (on && group)
        SwitchOthersOff(*group, notify);
    else if (notify)
        onValueChanged_.Invoke(isOn_);
}

void Toggle::OnPointerClick(PointerEventData& eventData) {
    if (eventData.button == InputButton::Left && IsInteractable())
        SetIsOn(!isOn_);
}

void Toggle::OnSubmit(BaseEventData&) {
    if (IsInteractable())
        SetIsOn(!isOn_);
}

std::vector<Toggle*> ToggleGroup::Members() const {
    std::vector<Toggle*> members;
    for (const auto& toggle : toggles_)
        if (Toggle* alive = toggle.get())
            members.push_back(alive);
    return members;
}

std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> on = Members();
    std::erase_if(on, [](const Toggle* t) { return !t->isOn(); });
    return on;
}

bool ToggleGroup::AnyTogglesOn() const {
    return !ActiveToggles().empty();
}

void ToggleGroup::SetAllTogglesOff() {
    if (!allowSwitchOff_)
        return;
    for (Toggle* toggle : Members())
        toggle->SetIsOn(false);
}

}  // namespace engine::ui
