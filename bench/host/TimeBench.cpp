// Reading Engine.Time.deltaTime from a Lua loop, as a game does every frame: the binding
// the script host registers, against a hand-written __index that compares the key and
// pushes the value, and against the same library bound with the getter given at run
// time (.ReadOnly("deltaTime", &Time::deltaTime), how the bindings read it before the
// compile-time forms). Each iteration is a loop of 1000 reads.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstring>
#include <string>

#include "bridge/bindings/LuaBinder.h"
#include "platform/engine/Time.h"
#include "platform/script/Binding.h"
#include "platform/script/LuaState.h"

namespace {

int RawTimeIndex(lua_State* L) {
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "deltaTime") == 0) {
        lua_pushnumber(L, engine::Time::deltaTime());
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

void RegisterRawTime(lua_State* L) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushcfunction(L, RawTimeIndex);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "RawTime");
}

void ReadInLoop(benchmark::State& bench, const std::string& table) {
    script::LuaState state;
    Tessel::LuaBinder::Bind(state);
    RegisterRawTime(state.L());
    script::LibraryBuilder(state, "RunTimeTime").ReadOnly("deltaTime", &engine::Time::deltaTime);
    state.DoString("Loop = (function() local T = " + table +
                   "\nreturn function()\n  local s = 0\n  for i = 1, 1000 do s = s + T.deltaTime "
                   "end\n  return s\nend end)()");
    const script::LuaFunction loop = state.GetFunction("Loop");
    for (auto _ : bench)
        benchmark::DoNotOptimize(loop.Call<double>());
    bench.SetItemsProcessed(bench.iterations() * 1000);
}

void TimeDeltaTime_Raw(benchmark::State& s) {
    ReadInLoop(s, "RawTime");
}
void TimeDeltaTime_Bound(benchmark::State& s) {
    ReadInLoop(s, "Engine.Time");
}
void TimeDeltaTime_RunTimeForm(benchmark::State& s) {
    ReadInLoop(s, "RunTimeTime");
}

BENCHMARK(TimeDeltaTime_Raw);
BENCHMARK(TimeDeltaTime_Bound);
BENCHMARK(TimeDeltaTime_RunTimeForm);

}  // namespace
