// Bound calls against hand-written lua_CFunctions doing the same work, from the same
// Lua loop. Each pair runs the loop of 1000 calls per iteration; compare Bound/X with
// Raw/X of the same run. RawUpvalue/StaticTwoNumbers is the least any binding of a
// callable given at run time must do beyond Raw: read the callable from an upvalue and
// check the argument count. The Fixed rows bind the same functions given as template
// arguments (Static<&F>, Method<&T::F>, Method<&T::F, &T::G, ...>), which need no upvalue
// read on a successful call: the form for every target known at compile time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/script/Binding.h"

namespace {

struct Counter {
    double value = 0;
    double Add(double n) { return value += n; }
    double get() const { return value; }
    void set(double v) { value = v; }
    int Put(double) { return 1; }
    int PutText(const std::string& text) { return static_cast<int>(text.size()); }
    int PutPair(double, double) { return 2; }
    static double Sum(double a, double b) { return a + b; }
};

// ---- the hand-written baseline ----

constexpr const char* kRawCounter = "RawCounter";
constexpr const char* kRawProperties = "RawPropertyCounter";

Counter* CheckRaw(lua_State* L) {
    return static_cast<Counter*>(luaL_checkudata(L, 1, kRawCounter));
}

int RawSum(lua_State* L) {
    lua_pushnumber(L, Counter::Sum(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

// The same sum through a function pointer held in a full userdata upvalue, refusing a
// wrong argument count.
using SumFunction = double (*)(double, double);
int RawUpvalueSum(lua_State* L) {
    const SumFunction sum = *static_cast<SumFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (lua_gettop(L) != 2)
        return luaL_error(L, "invalid arguments to method: RawCounter.UpvalueSum");
    lua_pushnumber(L, sum(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

// New(withProperties): the methods-only class, or the one with a property.
int RawNew(lua_State* L) {
    const bool withProperties = lua_toboolean(L, 1);
    new (lua_newuserdata(L, sizeof(Counter))) Counter();
    luaL_getmetatable(L, withProperties ? kRawProperties : kRawCounter);
    lua_setmetatable(L, -2);
    return 1;
}

Counter* CheckRawProperties(lua_State* L) {
    return static_cast<Counter*>(luaL_checkudata(L, 1, kRawProperties));
}

int RawAdd(lua_State* L) {
    lua_pushnumber(L, CheckRaw(L)->Add(luaL_checknumber(L, 2)));
    return 1;
}

int RawPut(lua_State* L) {
    Counter* counter = CheckRaw(L);
    const int argc = lua_gettop(L);
    if (argc == 2 && lua_type(L, 2) == LUA_TNUMBER) {
        lua_pushnumber(L, counter->Put(lua_tonumber(L, 2)));
    } else if (argc == 2 && lua_type(L, 2) == LUA_TSTRING) {
        lua_pushnumber(L, counter->PutText(lua_tostring(L, 2)));
    } else if (argc == 3 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER) {
        lua_pushnumber(L, counter->PutPair(lua_tonumber(L, 2), lua_tonumber(L, 3)));
    } else {
        return luaL_error(L, "invalid arguments to method: RawCounter.Put");
    }
    return 1;
}

// The class with a property: __index and __newindex compare the name.
int RawIndex(lua_State* L) {
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "value") == 0) {
        lua_pushnumber(L, CheckRawProperties(L)->get());
        return 1;
    }
    lua_pushnil(L);
    return 1;
}

int RawNewIndex(lua_State* L) {
    const char* key = lua_tostring(L, 2);
    if (!key || std::strcmp(key, "value") != 0)
        return luaL_error(L, "cannot write member");
    CheckRawProperties(L)->set(luaL_checknumber(L, 3));
    return 0;
}

void RegisterRaw(lua_State* L) {
    luaL_newmetatable(L, kRawCounter);
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_pushcfunction(L, RawPut);
    lua_setfield(L, -2, "Put");
    lua_setfield(L, -2, "__index");
    lua_pop(L, 1);
    luaL_newmetatable(L, kRawProperties);
    lua_pushcfunction(L, RawIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, RawNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushcfunction(L, RawSum);
    lua_setfield(L, -2, "Sum");
    lua_pushcfunction(L, RawNew);
    lua_setfield(L, -2, "New");
    *static_cast<SumFunction*>(lua_newuserdata(L, sizeof(SumFunction))) = &Counter::Sum;
    lua_pushcclosure(L, RawUpvalueSum, 1);
    lua_setfield(L, -2, "UpvalueSum");
    lua_setglobal(L, "RawCounter");
}

void RegisterBound(script::LuaState& state) {
    script::ClassBuilder<Counter>(state, "Tessel.Counter")
        .Constructor<>()
        .Method("Add", &Counter::Add)
        .Method("Put", &Counter::Put, &Counter::PutText, &Counter::PutPair)
        .Property("value", &Counter::get, &Counter::set)
        .Static("Sum", &Counter::Sum)
        .Method<&Counter::Add>("FixedAdd")
        .Method<&Counter::Put, &Counter::PutText, &Counter::PutPair>("FixedPut")
        .Static<&Counter::Sum>("FixedSum");
}

// Runs `body` (with `C` standing for the class table) 1000 times per iteration.
void RunLoop(benchmark::State& bench, bool bound, const std::string& body,
             bool properties = false) {
    script::LuaState state;
    RegisterRaw(state.L());
    RegisterBound(state);
    const std::string source = std::string("local C = ") +
                               (bound ? "Tessel.Counter" : "RawCounter") + "\nlocal obj = C.New(" +
                               (bound ? "" : "WITH_PROPERTIES") +
                               ")\nreturn function()\n  local s = 0\n"
                               "  for i = 1, 1000 do " +
                               body + " end\n  return s\nend";
    if (std::getenv("BENCH_JIT_OFF"))
        state.DoString("jit.off()");
    state.DoString("WITH_PROPERTIES = " + std::string(properties ? "true" : "false"));
    state.DoString("Loop = (function() " + source + " end)()");
    const script::LuaFunction loop = state.GetFunction("Loop");
    for (auto _ : bench)
        benchmark::DoNotOptimize(loop.Call<double>());
    bench.SetItemsProcessed(bench.iterations() * 1000);
}

const std::string kStatic = "s = C.Sum(i, 2)";
const std::string kMethod = "s = obj:Add(1)";
const std::string kProperty = "obj.value = i; s = obj.value";
const std::string kOverload = "s = obj:Put('ab')";

void Raw_StaticTwoNumbers(benchmark::State& s) {
    RunLoop(s, false, kStatic);
}
void Bound_StaticTwoNumbers(benchmark::State& s) {
    RunLoop(s, true, kStatic);
}
void RawUpvalue_StaticTwoNumbers(benchmark::State& s) {
    RunLoop(s, false, "s = C.UpvalueSum(i, 2)");
}
void Fixed_StaticTwoNumbers(benchmark::State& s) {
    RunLoop(s, true, "s = C.FixedSum(i, 2)");
}
void Raw_InstanceMethod(benchmark::State& s) {
    RunLoop(s, false, kMethod);
}
void Bound_InstanceMethod(benchmark::State& s) {
    RunLoop(s, true, kMethod);
}
void Fixed_InstanceMethod(benchmark::State& s) {
    RunLoop(s, true, "s = obj:FixedAdd(1)");
}
void Raw_PropertyGetSet(benchmark::State& s) {
    RunLoop(s, false, kProperty, true);
}
void Bound_PropertyGetSet(benchmark::State& s) {
    RunLoop(s, true, kProperty);
}
void Raw_OverloadedMethod(benchmark::State& s) {
    RunLoop(s, false, kOverload);
}
void Bound_OverloadedMethod(benchmark::State& s) {
    RunLoop(s, true, kOverload);
}
void Fixed_OverloadedMethod(benchmark::State& s) {
    RunLoop(s, true, "s = obj:FixedPut('ab')");
}

BENCHMARK(Raw_StaticTwoNumbers);
BENCHMARK(Bound_StaticTwoNumbers);
BENCHMARK(RawUpvalue_StaticTwoNumbers);
BENCHMARK(Fixed_StaticTwoNumbers);
BENCHMARK(Raw_InstanceMethod);
BENCHMARK(Bound_InstanceMethod);
BENCHMARK(Fixed_InstanceMethod);
BENCHMARK(Raw_PropertyGetSet);
BENCHMARK(Bound_PropertyGetSet);
BENCHMARK(Raw_OverloadedMethod);
BENCHMARK(Bound_OverloadedMethod);
BENCHMARK(Fixed_OverloadedMethod);

}  // namespace

BENCHMARK_MAIN();
