// ScriptedComponent and the components that are it under another type.

#include "bridge/ScriptedComponent.h"
#include "bridge/ScriptedSeekerComponent.h"
#include "bridge/bindings/Registrations.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

void BindScriptedComponents(script::LuaState& state) {
    script::ClassBuilder<ScriptedComponent>(state, ScriptedComponent::kTypeName)
        .Base<engine::Component>()
        .Method<&ScriptedComponent::SetLuaTableCallback>("SetLuaTableCallback")
        .Params({"pTarget"})
        .Doc("Binds a behaviour table: its onUpdate, onDestroy... functions are called.")
        .Method("GetLuaTable",
                [](ScriptedComponent& self) -> script::LuaTable { return self.GetLuaTable(); })
        .Doc("The bound table, or nil.")
        .Method<&ScriptedComponent::ClearLuaCallback>("ClearLuaCallback")
        .Doc("Unbinds the table.");

    script::ClassBuilder<ScriptedSeekerComponent>(state, ScriptedSeekerComponent::kTypeName)
        .Base<ScriptedComponent>();
}

}  // namespace Tessel::bindings
