#include "platform/script/EngineWaits.h"

#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/FrameProbe.h"
#include "platform/engine/Log.h"
#include "platform/script/ClassInfo.h"
#include "platform/script/LuaState.h"

namespace script {
namespace {

enum class WaitKind { Seconds, FixedUpdate, EndOfFrame, NextFrame, Operation };

// The host component and the pending wait of each suspended coroutine.
struct WaitHost {
    engine::Weak<engine::Component> host;
    std::unordered_map<lua_State*, engine::RoutineHandle> pending;
};

using SharedHost = std::shared_ptr<WaitHost>;

SharedHost& HostUpvalue(lua_State* L) {
    return *static_cast<SharedHost*>(lua_touserdata(L, lua_upvalueindex(1)));
}

void LogCoroutineError(lua_State* L, lua_State* co, const char* message) {
    NotifyScriptError(co, message);
    luaL_traceback(L, co, nullptr, 0);
    const char* traceback = lua_tostring(L, -1);
    engine::Log::Exception(message ? message : "(error object)", traceback ? traceback : "");
    lua_pop(L, 1);
}

// Resumes the suspended coroutine `thread`; an error ends it and is logged.
void ResumeThread(const LuaRef& thread) {
    lua_State* L = thread.mainState();
    if (!L)
        return;
    thread.Push(L);
    lua_State* co = lua_tothread(L, -1);
    lua_pop(L, 1);
    if (!co || lua_status(co) != LUA_YIELD)
        return;
    lua_settop(co, 0);
    engine::ProbeSpan span(engine::ProbeKind::Coroutine);
    if (engine::FrameProbe* probe = engine::ActiveProbe()) [[unlikely]]
        probe->ScriptResume(co);
    const int status = lua_resume(co, 0);
    if (status == LUA_YIELD)
        return;
    if (status != 0)
        LogCoroutineError(L, co, lua_tostring(co, -1));
    lua_settop(co, 0);
}

engine::Routine WaitThenResume(SharedHost host, LuaRef thread, lua_State* co, WaitKind kind,
                               float seconds, const engine::AsyncOperation* operation) {
    switch (kind) {
        case WaitKind::Seconds:
            co_await engine::WaitForSeconds{seconds};
            break;
        case WaitKind::FixedUpdate:
            co_await engine::WaitForFixedUpdate{};
            break;
        case WaitKind::EndOfFrame:
            co_await engine::WaitForEndOfFrame{};
            break;
        case WaitKind::NextFrame:
            co_await engine::NextFrame{};
            break;
        case WaitKind::Operation:
            do {
                co_await engine::NextFrame{};
            } while (!operation->isDone());
            break;
    }
    host->pending.erase(co);
    ResumeThread(thread);
}

WaitKind ParseKind(const char* name) {
    if (std::strcmp(name, "seconds") == 0)
        return WaitKind::Seconds;
    if (std::strcmp(name, "fixed") == 0)
        return WaitKind::FixedUpdate;
    if (std::strcmp(name, "endofframe") == 0)
        return WaitKind::EndOfFrame;
    return WaitKind::NextFrame;
}

// The asynchronous operation at index, when it is a bound one.
const engine::AsyncOperation* ToOperation(lua_State* L, int index) {
    const detail::ClassInfo* cls = detail::FindClass(L, detail::TypeId<engine::AsyncOperation>());
    const detail::ObjectBox* box = detail::ToBox(L, index);
    if (!cls || !box)
        return nullptr;
    return static_cast<const engine::AsyncOperation*>(detail::CastBox(box, cls));
}

// waits.schedule(co, kind, value): resume co after the wait, on the host's routines.
int Schedule(lua_State* L) {
    {
        try {
            luaL_checktype(L, 1, LUA_TTHREAD);
            const char* kindName = luaL_checkstring(L, 2);
            lua_State* co = lua_tothread(L, 1);
            SharedHost host = HostUpvalue(L);
            engine::Component* component = host->host.get();
            if (!component) {
                lua_pushliteral(L, "the host component of the engine waits is gone");
            } else {
                WaitKind kind = ParseKind(kindName);
                const engine::AsyncOperation* operation = nullptr;
                if (std::strcmp(kindName, "yield") == 0 && (operation = ToOperation(L, 3)))
                    kind = WaitKind::Operation;
                const float seconds = static_cast<float>(lua_tonumber(L, 3));
                LuaRef thread(L, 1);
                host->pending[co] = component->StartRoutine(
                    WaitThenResume(host, std::move(thread), co, kind, seconds, operation));
                return 0;
            }
        } catch (const std::exception& error) {
            lua_pushstring(L, error.what());
        }
    }
    return lua_error(L);
}

// waits.stop(co): drops co's pending wait.
int Stop(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    SharedHost& host = HostUpvalue(L);
    const auto found = host->pending.find(lua_tothread(L, 1));
    if (found != host->pending.end()) {
        const engine::RoutineHandle routine = found->second;
        host->pending.erase(found);
        routine.Stop();
    }
    return 0;
}

// waits.report(co, message): logs an error that ended co.
int Report(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTHREAD);
    LogCoroutineError(L, lua_tothread(L, 1), lua_tostring(L, 2));
    return 0;
}

int CollectHost(lua_State* L) {
    static_cast<SharedHost*>(lua_touserdata(L, 1))->~SharedHost();
    return 0;
}

}  // namespace

void RegisterEngineWaits(LuaState& state, engine::Component& host) {
    lua_State* L = state.L();
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_newtable(L);
    auto* shared = static_cast<SharedHost*>(lua_newuserdata(L, sizeof(SharedHost)));
    new (shared) SharedHost(std::make_shared<WaitHost>());
    (*shared)->host = engine::Weak<engine::Component>(&host);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CollectHost);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    const struct {
        const char* name;
        lua_CFunction function;
    } functions[] = {{"schedule", Schedule}, {"stop", Stop}, {"report", Report}};
    for (const auto& entry : functions) {
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, entry.function, 1);
        lua_setfield(L, -3, entry.name);
    }
    lua_pop(L, 1);
    lua_setfield(L, -2, "tessel.waits");
    lua_pop(L, 1);
}

}  // namespace script
