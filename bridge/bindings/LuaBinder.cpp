#include "bridge/bindings/LuaBinder.h"

#include "bridge/bindings/Registrations.h"

namespace Tessel {

void LuaBinder::Bind(script::LuaState& state) {
    bindings::BindCoreGlobals(state);
    bindings::BindScriptedComponents(state);
    bindings::BindGameLauncher(state);
    bindings::BindEngineTypes(state);
    bindings::BindEngineAssetTypes(state);
    bindings::BindMainThreadRun(state);
    bindings::BindLuaManager(state);
    bindings::BindIo(state);
    bindings::BindAssets(state);
    bindings::BindCSTimer(state);
}

void LuaBinder::BindDelegates(script::LuaState& state) {
    bindings::BindDelegateTypes(state);
    bindings::BindIoDelegates(state);
}

}  // namespace Tessel
