#pragma once
// The base of the script-side SDK components: a script-driven component that also holds
// the script's "onSdkCallback" and delivers results to it as JSON text. Scripts call
// one entry, CallSDK(action, json), which derived components implement. Main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/ScriptedComponent.h"
#include "core/JsonHelper.h"
#include "platform/script/LuaRef.h"

namespace Tessel {

class ScriptedSdkComponent : public ScriptedComponent {
  public:
    static constexpr const char* kTypeName = "Tessel.ScriptedSdkComponent";

    // What the script receives: {"code": 1, "func": "<action>", "data": <result>}.
    struct SdkCallbackData {
        std::int32_t code = 1;
        std::string func;
        JsonHelper::Json data;
    };

    // As ScriptedComponent's, then picks up the table's "onSdkCallback" unless one is
    // held already (read as the hooks are, so a class-style table's method counts).
    void SetLuaTableCallback(script::LuaTable pTarget) override;
    // Runs the action; a query's result is returned at once. Does nothing here.
    virtual std::optional<bool> CallSDK(const std::string& methodName, const std::string& json);
    // As ScriptedComponent's, then releases the SDK callback.
    void ClearLuaCallback() override;

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    // Hands one result to "onSdkCallback" (with the table first when there is one);
    // dropped silently when the script has no such function.
    void CallBack2Lua(std::int32_t code, const std::string& func, const JsonHelper::Json& data);

    script::LuaFunction mOnSdkCallback;
};

TESSEL_JSON_RECORD(ScriptedSdkComponent::SdkCallbackData, code, func, data)

}  // namespace Tessel
