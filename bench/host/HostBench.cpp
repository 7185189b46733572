// Two costs of the script host.
// 1. Calling a Lua function with two arguments from C++ through CS2LuaCallbackHandle,
//    against four baselines: a raw lua_pcall of the same function with no error
//    handling at all; the same pcall restoring the stack top;
//    the fair one, a raw lua_pcall guarded by a traceback handler and restoring the top,
//    as the handle's call must be (its errors are logged with their traceback); and the
//    floor of the handle's own way, a handler resident in the first slot and checked.
// 2. Starting the host (state, native modules, binder, base scripts and a one-line
//    entry script) and closing it again, against creating and closing a bare LuaJIT
//    state with the standard libraries.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>

#include "bridge/CS2LuaCallbackHandle.h"
#include "core/LuaManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"

namespace {

constexpr const char* kTarget = "function target(a, b) sum = a + b end";

// A bare state with its standard libraries and `target` kept in the registry as `ref`.
lua_State* NewStateWithTarget(int& ref) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    luaL_dostring(L, kTarget);
    lua_getglobal(L, "target");
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return L;
}

void RawPcall(benchmark::State& run) {
    int ref = 0;
    lua_State* L = NewStateWithTarget(ref);
    for (auto _ : run) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        if (lua_pcall(L, 2, 0, 0) != 0)
            run.SkipWithError(lua_tostring(L, -1));
    }
    lua_close(L);
}
BENCHMARK(RawPcall);

int Traceback(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

// The same call guarded the way the handle must be (an error keeps its traceback): the
// handler is taken from the registry and the stack is restored afterwards.
void RawPcallWithTraceback(benchmark::State& run) {
    int ref = 0;
    lua_State* L = NewStateWithTarget(ref);
    lua_pushcfunction(L, Traceback);
    const int handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : run) {
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        if (lua_pcall(L, 2, 0, top + 1) != 0)
            run.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, top);
    }
    lua_close(L);
}
BENCHMARK(RawPcallWithTraceback);

// Only the restoring of the stack top (no message handler): what any call that leaves
// the caller's stack as it found it pays on top of the raw lua_pcall.
void RawPcallRestoringTop(benchmark::State& run) {
    int ref = 0;
    lua_State* L = NewStateWithTarget(ref);
    for (auto _ : run) {
        const int top = lua_gettop(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        if (lua_pcall(L, 2, 0, 0) != 0)
            run.SkipWithError(lua_tostring(L, -1));
        lua_settop(L, top);
    }
    lua_close(L);
}
BENCHMARK(RawPcallRestoringTop);

// The floor of a call that keeps tracebacks without pushing a handler each time: the
// handler stays in the first stack slot, and each call first checks that it is still
// there (code may have cleared the stack, or the call come from inside a Lua call).
void RawPcallThroughCheckedResidentHandler(benchmark::State& run) {
    int ref = 0;
    lua_State* L = NewStateWithTarget(ref);
    lua_settop(L, 0);
    lua_pushcfunction(L, Traceback);
    for (auto _ : run) {
        if (lua_tocfunction(L, 1) != &Traceback) {
            run.SkipWithError("the handler left its slot");
            break;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 2);
        if (lua_pcall(L, 2, 0, 1) != 0)
            run.SkipWithError(lua_tostring(L, -1));
    }
    lua_close(L);
}
BENCHMARK(RawPcallThroughCheckedResidentHandler);

void CallbackHandleCall(benchmark::State& run) {
    script::LuaState state;
    state.DoString(kTarget);
    Tessel::CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(state.GetFunction("target"));
    for (auto _ : run)
        handle.Call(1, 2);
    handle.Dispose();
}
BENCHMARK(CallbackHandleCall);

// Serves the base scripts from the source tree and a one-line entry script.
class BenchLoader final : public script::FileLoader {
  public:
    std::optional<std::string> ReadFile(const std::string& name) override {
        if (name == Tessel::LuaManager::kEntryScript)
            return std::string("function GameStart() end");
        return sourceTree_.ReadFile(name);
    }

  private:
    script::SearchPathLoader sourceTree_{{TESSEL_SOURCE_DIR}};
};

void BareStateWithStandardLibraries(benchmark::State& run) {
    for (auto _ : run) {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_close(L);
    }
}
BENCHMARK(BareStateWithStandardLibraries)->Unit(benchmark::kMillisecond);

void HostStart(benchmark::State& run) {
    engine::Log::SetStderrEnabled(false);
    script::FileLoader::Install(std::make_shared<BenchLoader>());
    engine::Engine& engine = engine::Engine::Get();
    for (auto _ : run) {
        auto* host = engine::SceneObject::Create("LuaManager")->AddComponent<Tessel::LuaManager>();
        engine.Tick(0.f);  // the frame that runs the start sequence
        if (!host->loop())
            run.SkipWithError("the host did not start");
        engine.Reset();  // destroys the host and closes its state, like lua_close below
    }
    script::FileLoader::Install(nullptr);
    engine::Log::SetStderrEnabled(true);
}
BENCHMARK(HostStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
