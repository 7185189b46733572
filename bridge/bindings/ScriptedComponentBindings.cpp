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
        .Method("GetLuaTable",
                [](ScriptedComponent& self) -> script::LuaTable { return self.GetLuaTable(); })
        .Method<&ScriptedComponent::ClearLuaCallback>("ClearLuaCallback");

    script::ClassBuilder<ScriptedSeekerComponent>(state, ScriptedSeekerComponent::kTypeName)
        .Base<ScriptedComponent>();
}

}  // namespace Tessel::bindings
