// Tessel.LuaManager and its singleton base.

#include <optional>
#include <string>
#include <vector>

#include "bridge/bindings/Registrations.h"
#include "core/LuaManager.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

namespace {

std::optional<std::vector<script::LuaValue>> CallWithoutArguments(LuaManager& self,
                                                                  const std::string& funcName) {
    return self.CallFunction(funcName);
}

}  // namespace

void BindLuaManager(script::LuaState& state) {
    using Base = SingletonComponent<LuaManager>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_LuaManager")
        .Base<engine::Component>()
        .StaticReadOnly<&Base::Instance>("Instance")
        .StaticReadOnly<&Base::Exists>("Exists");

    script::ClassBuilder<LuaManager>(state, LuaManager::kTypeName)
        .Base<Base>()
        .Method<&LuaManager::InitStart>("InitStart")
        .Method<&LuaManager::DoFile>("DoFile")
        .Params({"filename"})
        .Doc("Runs a script file of the package.")
        .Method<&CallWithoutArguments, &LuaManager::CallFunction>("CallFunction")
        .Params({"funcName", "args"})
        .Doc("Calls a global function with arguments and returns its results.")
        .Method<&LuaManager::LuaGC>("LuaGC")
        // A script closing the host runs inside the state: it is disposed once the script returns.
        .Method<&LuaManager::CloseFromScript>("Close");
}

}  // namespace Tessel::bindings
