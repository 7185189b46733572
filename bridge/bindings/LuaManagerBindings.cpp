// Tessel.LuaManager and its singleton base.

#include "bridge/bindings/Registrations.h"
#include "core/LuaManager.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

void BindLuaManager(script::LuaState& state) {
    using Base = SingletonComponent<LuaManager>;
    script::ClassBuilder<Base>(state, "Tessel.SingletonComponent_Tessel_LuaManager")
        .Base<engine::Component>()
        .StaticReadOnly("Instance", &Base::Instance)
        .StaticReadOnly("Exists", &Base::Exists);

    script::ClassBuilder<LuaManager>(state, LuaManager::kTypeName)
        .Base<Base>()
        .Method("InitStart", &LuaManager::InitStart)
        .Method("DoFile", &LuaManager::DoFile)
        .Method(
            "CallFunction",
            [](LuaManager& self, const std::string& funcName) {
                return self.CallFunction(funcName);
            },
            &LuaManager::CallFunction)
        .Method("LuaGC", &LuaManager::LuaGC)
        // A script closing the host runs inside the state: it is disposed once the script returns.
        .Method("Close", &LuaManager::CloseFromScript);
}

}  // namespace Tessel::bindings
