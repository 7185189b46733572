#include "apps/tessel/RunReplayScript.h"

#include <lua.hpp>

#include <ctime>
#include <random>

#include "bridge/bindings/LuaBinder.h"
#include "platform/replay/Hooks.h"
#include "platform/replay/Session.h"
#include "platform/script/LuaState.h"

namespace tessel_tool {
namespace {

using Which = replay::ClockEvent::Which;

// Calls the original function (upvalue 1) with the arguments, returning its results.
int CallOriginal(lua_State* L) {
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

bool HasArgument(lua_State* L, int index) {
    return lua_gettop(L) >= index && !lua_isnil(L, index);
}

// os.time(): the clock now, journaled; os.time(table) converts and is left alone.
int JournaledTime(lua_State* L) {
    if (HasArgument(L, 1))
        return CallOriginal(L);
    CallOriginal(L);
    lua_pushnumber(L, replay::JournaledClock(Which::OsTime, lua_tonumber(L, -1)));
    return 1;
}

int JournaledClockRead(lua_State* L) {
    CallOriginal(L);
    lua_pushnumber(L, replay::JournaledClock(Which::OsClock, lua_tonumber(L, -1)));
    return 1;
}

// os.date(format): the journaled time now in place of the missing time argument.
int JournaledDate(lua_State* L) {
    if (HasArgument(L, 2))
        return CallOriginal(L);
    const double now =
        replay::JournaledClock(Which::OsDate, static_cast<double>(std::time(nullptr)));
    if (lua_gettop(L) == 0 || lua_isnil(L, 1)) {
        lua_settop(L, 0);
        lua_pushliteral(L, "%c");
    }
    lua_settop(L, 1);
    lua_pushnumber(L, now);
    return CallOriginal(L);
}

void Wrap(lua_State* L, const char* name, lua_CFunction hook) {
    lua_getfield(L, -1, name);
    lua_pushcclosure(L, hook, 1);
    lua_setfield(L, -2, name);
}

// The seed: a fresh one journaled while recording, the journal's on replay.
bool Seed(replay::Session& session, std::uint64_t& seed) {
    if (&session == replay::Session::Recording()) {
        seed = std::random_device()() & 0x7fffffff;
        session.Add(replay::EventKind::RandomSeed, replay::EncodeRandomSeed(seed));
        return true;
    }
    if (replay::Session::Replaying() == nullptr)
        return false;
    const replay::JournalEvent* event = session.Take(replay::EventKind::RandomSeed);
    if (event == nullptr) {
        session.Diverge("no random seed in this frame", "a new script state");
        return false;
    }
    seed = replay::DecodeRandomSeed(event->data);
    return true;
}

void Register(script::LuaState& state) {
    replay::Session* session = replay::Session::Current();
    if (session == nullptr)
        return;
    lua_State* L = state.L();
    const int top = lua_gettop(L);
    lua_getglobal(L, "os");
    if (lua_istable(L, -1)) {
        Wrap(L, "time", &JournaledTime);
        Wrap(L, "clock", &JournaledClockRead);
        Wrap(L, "date", &JournaledDate);
    }
    lua_settop(L, top);
    std::uint64_t seed = 0;
    if (!Seed(*session, seed))
        return;
    lua_getglobal(L, "math");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "randomseed");
        lua_pushnumber(L, static_cast<lua_Number>(seed));
        lua_call(L, 1, 0);
    }
    lua_settop(L, top);
}

}  // namespace

void AddJournaledScriptValues() {
    Tessel::LuaBinder::AddRegistration(&Register);
}

}  // namespace tessel_tool
