// The drop-down's list of items, added to Engine.UI.Dropdown: `template` (an inactive rect
// node whose first child is the item copied once per option) and `list` (the list shown
// now, or nil).

#include "bridge/bindings/Registrations.h"
#include "platform/script/Binding.h"
#include "platform/ui/Dropdown.h"

namespace Tessel::bindings {

void BindDropdownItems(script::LuaState& state) {
    using engine::ui::Dropdown;
    script::ClassBuilder<Dropdown>(state, "Engine.UI.Dropdown")
        .Property("template", &Dropdown::itemTemplate, &Dropdown::SetTemplate)
        .ReadOnly("list", &Dropdown::list);
}

}  // namespace Tessel::bindings
