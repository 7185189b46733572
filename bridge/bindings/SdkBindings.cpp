// The script-side SDK component: Tessel.ScriptedSdkComponent and the platform SDK's
// Tessel.ScriptedZendroSdk, which scripts add with go:AddComponent(Tessel.ScriptedZendroSdk).

#include "bridge/ScriptedComponent.h"
#include "bridge/bindings/Registrations.h"
#include "platform/script/Binding.h"
#include "sdk/ScriptedSdkComponent.h"
#include "sdk/ScriptedZendroSdk.h"

namespace Tessel::bindings {

void BindSdk(script::LuaState& state) {
    script::ClassBuilder<ScriptedSdkComponent>(state, ScriptedSdkComponent::kTypeName)
        .Base<ScriptedComponent>()
        .Method<&ScriptedSdkComponent::SetLuaTableCallback>("SetLuaTableCallback")
        .Method<&ScriptedSdkComponent::CallSDK>("CallSDK")
        .Method<&ScriptedSdkComponent::ClearLuaCallback>("ClearLuaCallback");
    // Also a global, the name scripts written for the component use.
    state.DoString("ScriptedSdkComponent = Tessel.ScriptedSdkComponent", "=bindings");

    script::ClassBuilder<ScriptedZendroSdk>(state, ScriptedZendroSdk::kTypeName)
        .Base<ScriptedSdkComponent>();
}

}  // namespace Tessel::bindings
