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
        .Params({"pTarget"})
        .Doc("Binds the table; its onSdkCallback receives the SDK's results.")
        .Method<&ScriptedSdkComponent::CallSDK>("CallSDK")
        .Params({"methodName", "json"})
        .Doc(
            "Asks the SDK for an action (\"ShowRewardVideoAd\", ...) with JSON arguments; queries "
            "answer at once.")
        .Method<&ScriptedSdkComponent::ClearLuaCallback>("ClearLuaCallback")
        .Doc("Unbinds the table; later results are dropped.");
    // Also a global, the name scripts written for the component use.
    state.DoString("ScriptedSdkComponent = Tessel.ScriptedSdkComponent", "=bindings");

    script::ClassBuilder<ScriptedZendroSdk>(state, ScriptedZendroSdk::kTypeName)
        .Base<ScriptedSdkComponent>();
}

}  // namespace Tessel::bindings
