#include "sdk/ScriptedSdkComponent.h"

namespace Tessel {

void ScriptedSdkComponent::SetLuaTableCallback(script::LuaTable pTarget) {
    ScriptedComponent::SetLuaTableCallback(pTarget);
    if (!pTarget.empty() && mOnSdkCallback.empty())
        mOnSdkCallback = ReadFunction(pTarget, "onSdkCallback");
}

std::optional<bool> ScriptedSdkComponent::CallSDK(const std::string&, const std::string&) {
    return std::nullopt;
}

void ScriptedSdkComponent::ClearLuaCallback() {
    ScriptedComponent::ClearLuaCallback();
    if (!mOnSdkCallback.empty())
        mOnSdkCallback.Release();
    mOnSdkCallback = script::LuaFunction();
}

void ScriptedSdkComponent::CallBack2Lua(std::int32_t code, const std::string& func,
                                        const JsonHelper::Json& data) {
    if (mOnSdkCallback.empty())
        return;
    const std::string json = JsonHelper::ToJson(SdkCallbackData{code, func, data});
    if (mLuaTarget.empty())
        mOnSdkCallback.Call(json);
    else
        mOnSdkCallback.Call(mLuaTarget, json);
}

}  // namespace Tessel
