/*
 * Attaches and detaches the two input field listeners; both methods must name the same pairs, or a
 * listener would outlast its relay.
 */
#include "scriptui/LuaControlEvents.h"

namespace Tessel {

void LuaInputFieldEvent::Subscribe(engine::ui::InputField& field) {
    field.onEndEdit().AddListener(EndEditListener());
    field.onValueChanged().AddListener(ChangeListener());
}

void LuaInputFieldEvent::Unsubscribe(engine::ui::InputField& field) {
    field.onEndEdit().RemoveListener(EndEditListener());
    field.onValueChanged().RemoveListener(ChangeListener());
}

}  // namespace Tessel
