#include "bridge/ScriptedComponent.h"

#include <initializer_list>
#include <string>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/FrameProbe.h"
#include "platform/engine/Log.h"
#include "platform/script/Errors.h"

TESSEL_REGISTER_COMPONENT(ScriptedComponent, ScriptedComponent::kTypeName);

namespace {

// The registry key of the weak-keyed set of tables already warned about hook names.
constexpr const char* kWarnedTables = "tessel.ScriptedComponent.warned";

template <class Handle>
void ReleaseAndClear(Handle& handle) {
    if (!handle.empty())
        handle.Release();
    handle = Handle();
}

// t[k] for the table and key on the stack, inside a protected call (an __index may raise).
int IndexField(lua_State* L) {
    lua_gettable(L, 1);
    return 1;
}

// The table's field `key` read the ordinary way, so a class-style table's methods (from
// its metatable's __index) count; empty when it is no function. An error raised by
// __index throws LuaException.
script::LuaFunction ReadHook(const script::LuaTable& table, const char* key) {
    lua_State* L = table.mainState();
    if (!L)
        return {};
    const int top = lua_gettop(L);
    lua_pushcfunction(L, IndexField);
    table.Push(L);
    lua_pushstring(L, key);
    if (lua_pcall(L, 2, 1, 0) != 0) {
        const char* message = lua_tostring(L, -1);
        std::string text = std::string("reading the hook ") + key +
                           " raised: " + (message ? message : "(error object)");
        lua_settop(L, top);
        throw script::LuaException(std::move(text), {});
    }
    script::LuaFunction hook(L, -1);
    lua_settop(L, top);
    return hook;
}

void FillIfEmpty(script::LuaFunction& hook, const script::LuaTable& table, const char* key) {
    if (hook.empty())
        hook = ReadHook(table, key);
}

// True the first time it is asked about this table (a weak-keyed set in the registry).
bool FirstWarningFor(const script::LuaTable& table) {
    lua_State* L = table.mainState();
    const int top = lua_gettop(L);
    lua_getfield(L, LUA_REGISTRYINDEX, kWarnedTables);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_newtable(L);
        lua_pushliteral(L, "k");
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kWarnedTables);
    }
    table.Push(L);
    lua_rawget(L, -2);
    const bool first = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (first) {
        table.Push(L);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
    }
    lua_settop(L, top);
    return first;
}

}  // namespace

void ScriptedComponent::SetLuaTableCallback(script::LuaTable pTarget) {
    if (!(pTarget == mLuaTarget)) {
        ClearLuaCallback();
        mLuaTarget = pTarget;
    }
    if (pTarget.empty())
        return;
    FillIfEmpty(mDestroy, pTarget, "onDestroy");
    FillIfEmpty(mOnExable, pTarget, "onExable");
    FillIfEmpty(mOnDisable, pTarget, "onDisable");
    FillIfEmpty(mOnUpdate, pTarget, "onUpdate");
    FillIfEmpty(mOnFixedUpdate, pTarget, "onFiexdUpdate");
    WarnOfUsualHookNames(pTarget);
    const std::initializer_list<const script::LuaRef*> held = {
        &pTarget, &mDestroy, &mOnExable, &mOnDisable, &mOnUpdate, &mOnFixedUpdate};
    for (const script::LuaRef* ref : held)
        ref->SetHolder(script::RefHolder::ScriptedComponent);
    mLuaTarget = std::move(pTarget);
}

void ScriptedComponent::WarnOfUsualHookNames(const script::LuaTable& table) const {
    // The framework's hooks are spelt "onExable" and "onFiexdUpdate"; a table written
    // with the usual spellings would otherwise get no calls without a word.
    std::string misnamed;
    if (mOnExable.empty() && !ReadHook(table, "onEnable").empty())
        misnamed += " \"onEnable\" (the hook is \"onExable\")";
    if (mOnFixedUpdate.empty() && !ReadHook(table, "onFixedUpdate").empty())
        misnamed += " \"onFixedUpdate\" (the hook is \"onFiexdUpdate\")";
    if (!misnamed.empty() && FirstWarningFor(table))
        engine::Log::Warning("ScriptedComponent: the script table has" + misnamed +
                             ", which is never called");
}

void ScriptedComponent::ClearLuaCallback() {
    ReleaseAndClear(mDestroy);
    ReleaseAndClear(mOnExable);
    ReleaseAndClear(mOnDisable);
    ReleaseAndClear(mOnUpdate);
    ReleaseAndClear(mOnFixedUpdate);
    ReleaseAndClear(mLuaTarget);
}

void ScriptedComponent::Update() {
    CallHook(mOnUpdate);
}

void ScriptedComponent::FixedUpdate() {
    CallHook(mOnFixedUpdate);
}

void ScriptedComponent::OnDestroy() {
    // The handles are released even when the hook raises; the error still reaches the engine.
    struct ClearOnExit {
        ScriptedComponent& self;
        ~ClearOnExit() { self.ClearLuaCallback(); }
    } clear{*this};
    CallHook(mDestroy);
}

script::LuaFunction ScriptedComponent::ReadFunction(const script::LuaTable& table,
                                                    const char* key) {
    return ReadHook(table, key);
}

void ScriptedComponent::CallHook(const script::LuaFunction& hook) const {
    if (hook.empty())
        return;
    engine::ProbeSpan span(engine::ProbeKind::Component);
    if (mLuaTarget.empty())
        hook.Call();
    else
        hook.Call(mLuaTarget);
}
