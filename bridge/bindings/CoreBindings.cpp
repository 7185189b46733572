// TesselDebug, TesselSetting and TesselEffectLevel.

#include <string>

#include "bridge/bindings/Registrations.h"
#include "core/TesselDebug.h"
#include "core/TesselEffectLevel.h"
#include "core/TesselSetting.h"
#include "platform/engine/Log.h"
#include "platform/engine/Object.h"
#include "platform/script/Binding.h"
#include "platform/script/ValueText.h"

namespace Tessel::bindings {
namespace {

// The text of any script value, as the script's tostring gives it; nil reads "Null".
std::string MessageText(lua_State* L, int index) {
    if (lua_isnoneornil(L, index))
        return "Null";
    lua_getglobal(L, "tostring");
    lua_pushvalue(L, index);
    lua_call(L, 1, 1);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    std::string message = text ? std::string(text, length) : std::string();
    lua_pop(L, 1);
    return message;
}

// The optional context object at index 2 (nil when absent); false when it is no object.
bool ContextObject(lua_State* L, const engine::Object*& context) {
    context = nullptr;
    if (lua_isnoneornil(L, 2))
        return true;
    if (!script::Stack<engine::Object*>::Is(L, 2))
        return false;
    try {
        context = script::Stack<engine::Object*>::Get(L, 2);
    } catch (const std::exception&) {
        context = nullptr;  // a destroyed context is logged without it
    }
    return true;
}

// One message logs as its text; several, as print writes them, separated by tabs, with
// tables shown by their members.
int Log(lua_State* L) {
    const int count = lua_gettop(L);
    if (count <= 1) {
        TesselDebug::Log(MessageText(L, 1));
        return 0;
    }
    std::string text;
    for (int index = 1; index <= count; ++index) {
        if (index > 1)
            text += '\t';
        text += lua_isnil(L, index) ? MessageText(L, index) : script::ValueText(L, index);
    }
    TesselDebug::Log(text);
    return 0;
}

template <void (*Write)(const std::string&, const engine::Object*)>
int LogWithContext(lua_State* L, const char* name) {
    const engine::Object* context = nullptr;
    if (!ContextObject(L, context))
        return luaL_error(L, "invalid arguments to method: TesselDebug.%s", name);
    Write(MessageText(L, 1), context);
    return 0;
}

void WriteWarning(const std::string& text, const engine::Object* context) {
    TesselDebug::LogWarning(text, context);
}
void WriteError(const std::string& text, const engine::Object* context) {
    TesselDebug::LogError(text, context);
}

int LogWarning(lua_State* L) {
    return LogWithContext<WriteWarning>(L, "LogWarning");
}
int LogError(lua_State* L) {
    return LogWithContext<WriteError>(L, "LogError");
}
int LogErrorInEditor(lua_State* L) {
    TesselDebug::LogErrorInEditor(MessageText(L, 1));
    return 0;
}

// A script error reaches the log at exception severity with the script's traceback.
int LogException(lua_State* L) {
    const std::string message = MessageText(L, 1);
    luaL_traceback(L, L, nullptr, 1);
    const std::string traceback = lua_tostring(L, -1);
    lua_pop(L, 1);
    engine::Log::Exception(message, traceback);
    return 0;
}

// What a script logs is the game's own line (the run's --log-filter tells them apart).
template <lua_CFunction Function>
int GameLine(lua_State* L) {
    engine::GameLogScope scope;
    return Function(L);
}

}  // namespace

void BindCoreGlobals(script::LuaState& state) {
    script::ClassBuilder<TesselDebug>(state, "TesselDebug")
        .Constructor<>()
        .Raw("Log", GameLine<Log>)
        .Doc(
            "Logs its arguments as one info line (several are joined by tabs, tables shown by "
            "their members).")
        .Raw("LogWarning", GameLine<LogWarning>)
        .Doc("Logs a warning (message, optional context object).")
        .Raw("LogError", GameLine<LogError>)
        .Doc("Logs an error (message, optional context object).")
        .Raw("LogException", GameLine<LogException>)
        .Doc("Logs a message at exception severity with the script's traceback.")
        .Raw("LogErrorInEditor", GameLine<LogErrorInEditor>)
        .Doc("Logs an error (as LogError without a context).");

    script::ClassBuilder<TesselSetting>(state, "TesselSetting")
        .Constructor<>()
        .StaticProperty(
            "IsLAN", [] { return TesselSetting::IsLAN; },
            [](bool value) { TesselSetting::IsLAN = value; })
        .StaticProperty(
            "PerformanceConfigLevel", [] { return TesselSetting::PerformanceConfigLevel; },
            [](TesselEffectLevel value) { TesselSetting::PerformanceConfigLevel = value; });

    script::EnumBuilder<TesselEffectLevel>(state, "TesselEffectLevel")
        .Value("Undefined", TesselEffectLevel::Undefined)
        .Value("Low", TesselEffectLevel::Low)
        .Value("Normal", TesselEffectLevel::Normal)
        .Value("High", TesselEffectLevel::High)
        .Value("ForceHightest", TesselEffectLevel::ForceHightest);
}

}  // namespace Tessel::bindings
