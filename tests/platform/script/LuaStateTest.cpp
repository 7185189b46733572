#include "platform/script/LuaState.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <thread>
#include <tuple>

#include "platform/engine/Log.h"
#include "platform/script/NativeModules.h"
#include "platform/script/ValueTypes.h"
#include "tests/platform/script/ScriptTestSupport.h"

namespace script {
namespace {

using testing::InstalledLoader;

class LuaStateTest : public ::testing::Test {
  protected:
    InstalledLoader installed;
    LuaState state;

    void SetUp() override { state.Start(); }
    void Run(const std::string& source) { state.DoString(source); }
    LuaFunction Function(const std::string& source) {
        Run("__f = " + source);
        return state.GetFunction("__f");
    }
};

TEST_F(LuaStateTest, HandlesCompareByStateAndRawValue) {
    Run("f = function() end; g = function() end; t = {}");
    LuaState other;
    other.DoString("f = function() end");
    const LuaFunction f1 = state.GetFunction("f");
    const LuaFunction f2 = state.GetFunction("f");
    LuaFunction released = state.GetFunction("g");
    released.Release();

    EXPECT_EQ(f1, f2);  // two references to one function
    EXPECT_FALSE(f1 == state.GetFunction("g"));
    EXPECT_FALSE(f1 == other.GetFunction("f"));
    EXPECT_EQ(LuaFunction(), LuaFunction());
    EXPECT_EQ(released, LuaFunction());  // released counts as empty
    EXPECT_FALSE(f1 == LuaFunction());
    EXPECT_FALSE(LuaRef(state.GetTable("t")) == LuaRef(f1));
}

TEST_F(LuaStateTest, ReleaseFreesTheReferenceOnceForEveryCopy) {
    const int before = state.liveReferences();
    {
        LuaFunction handle = Function("function() end");
        LuaFunction copy = handle;
        EXPECT_EQ(state.liveReferences(), before + 1);
        handle.Release();
        handle.Release();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(state.liveReferences(), before);
    }
    {
        LuaTable dropped = LuaTable::Create(state.L());
        EXPECT_EQ(state.liveReferences(), before + 1);
    }
    EXPECT_EQ(state.liveReferences(), before);
}

TEST_F(LuaStateTest, HandleReleasedOnAnotherThreadIsFreedByCollect) {
    const int before = state.liveReferences();
    LuaFunction handle = Function("function() end");
    std::thread([moved = std::move(handle)]() mutable { moved.Release(); }).join();
    EXPECT_EQ(state.liveReferences(), before + 1);  // queued, not yet freed
    EXPECT_EQ(state.Collect(), 1);
    EXPECT_EQ(state.liveReferences(), before);
    EXPECT_EQ(state.Collect(), 0);
}

TEST_F(LuaStateTest, CallPassesArgumentsAndReturnsResults) {
    const LuaFunction add = Function("function(a, b, s) return a + b, s .. '!', nil end");
    const auto [sum, text, missing] = add.Call<std::tuple<int, std::string, LuaValue>>(2, 3, "hi");
    EXPECT_EQ(sum, 5);
    EXPECT_EQ(text, "hi!");
    EXPECT_TRUE(missing.isNil());
    EXPECT_EQ(add.Call<double>(1.5, 2.0, ""), 3.5);

    Run("function Pack(...) return select('#', ...), ... end");
    const auto results = state.CallFunction("Pack", {LuaValue(true), LuaValue("x")});
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].asNumber(), 2);
    EXPECT_TRUE(results[1].asBool());
    EXPECT_EQ(results[2].asString(), "x");
}

TEST_F(LuaStateTest, LuaErrorBecomesExceptionWithTraceback) {
    Run("function Inner() error('boom') end\nfunction Outer() Inner() end");
    try {
        state.GetFunction("Outer").Call();
        FAIL() << "no exception";
    } catch (const LuaException& error) {
        EXPECT_NE(error.message().find("boom"), std::string::npos);
        EXPECT_NE(error.traceback().find("Inner"), std::string::npos);
        EXPECT_NE(error.traceback().find("chunk:2"), std::string::npos) << error.traceback();
    }
    EXPECT_EQ(state.GetTop(), 0);  // the stack is left clean after an error
    EXPECT_THROW(LuaFunction().Call(), ScriptError);
}

// Calls made with the main stack as the state left it (its handler in place) and after
// something cleared it (each call brings its own handler): every outcome leaves the raw
// stack as it was and an error keeps its traceback.
TEST_F(LuaStateTest, CallsLeaveTheStackAsTheyFoundIt) {
    Run("function Pair(a) return a, 'x' end\nfunction Fail() error('bad') end");
    const LuaFunction pair = state.GetFunction("Pair");
    const LuaFunction fail = state.GetFunction("Fail");
    lua_State* L = state.L();
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "stack cleared" : "as created");
        if (cleared)
            lua_settop(L, 0);
        lua_pushinteger(L, 7);  // a value of the caller's below the call
        const int top = lua_gettop(L);
        pair.Call(1);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(pair.Call<int>(2), 2);
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(std::get<1>(pair.Call<std::tuple<int, std::string>>(3)), "x");
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_THROW((pair.Call<std::tuple<std::string, LuaTable>>(4)), ScriptError);
        EXPECT_EQ(lua_gettop(L), top);
        try {
            fail.Call(5);
            ADD_FAILURE() << "no exception";
        } catch (const LuaException& error) {
            EXPECT_NE(error.message().find("bad"), std::string::npos);
            EXPECT_NE(error.traceback().find("chunk:2"), std::string::npos) << error.traceback();
        }
        EXPECT_EQ(lua_gettop(L), top);
        EXPECT_EQ(lua_tointeger(L, -1), 7);
        lua_pop(L, 1);
    }
}

TEST_F(LuaStateTest, RequireAndDofileReadThroughTheInstalledLoader) {
    installed.loader->files["a/b.lua"] = "return { answer = 42 }";
    installed.loader->files["main.lua"] = "ran = (ran or 0) + 1";
    Run("m = require 'a.b'; again = require 'a.b'");
    EXPECT_EQ(state.GetTable("m").Get<int>("answer"), 42);
    EXPECT_EQ(installed.loader->reads["a/b.lua"], 1);  // the second require is cached

    Run("dofile 'main.lua'; local f = loadfile 'main.lua'; f()");
    state.DoFile("main.lua");
    EXPECT_EQ(state.GetGlobal("ran").asNumber(), 3);
}

TEST_F(LuaStateTest, MissingFilesReportCannotOpen) {
    try {
        state.DoFile("GameLaunch.lua");
        FAIL() << "no exception";
    } catch (const LuaException& error) {
        EXPECT_EQ(error.message(), "cannot open GameLaunch.lua: No such file or directory");
    }
    Run("ok1, e1 = pcall(dofile, 'nope.lua'); f, e2 = loadfile('nope.lua');"
        "ok3, e3 = pcall(require, 'no.such')");
    EXPECT_NE(
        state.GetGlobal("e1").asString().find("cannot open nope.lua: No such file or directory"),
        std::string::npos);
    EXPECT_EQ(state.GetGlobal("e2").asString(), "cannot open nope.lua: No such file or directory");
    EXPECT_NE(state.GetGlobal("e3").asString().find("no file 'no/such.lua'"), std::string::npos);
}

TEST_F(LuaStateTest, BrokenScriptsReportTheirLoadError) {
    class ThrowingLoader final : public FileLoader {
      public:
        std::optional<std::string> ReadFile(const std::string&) override {
            throw std::runtime_error("disk on fire");
        }
    };
    installed.loader->files["bad.lua"] = "this is not lua";
    installed.loader->files["bad/mod.lua"] = "return {";
    const struct {
        std::function<void()> run;
        const char* message;
    } cases[] = {
        {[&] { state.DoFile("bad.lua"); }, "bad.lua:1:"},
        {[&] { Run("require 'bad.mod'"); }, "bad/mod.lua:1:"},
        {[&] { Run("dofile 'bad.lua'"); }, "bad.lua:1:"},
        {[&] {
             FileLoader::Install(std::make_shared<ThrowingLoader>());
             Run("require 'any'");
         },
         "cannot read any.lua: disk on fire"},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const LuaException& error) {
            EXPECT_NE(error.message().find(c.message), std::string::npos) << error.message();
        }
    }
}

TEST_F(LuaStateTest, ScriptNamesCannotLeaveTheSearchDirectories) {
    SearchPathLoader loader({testing::SourceDir() + "/runtime"});
    EXPECT_TRUE(loader.ReadFile("Events.lua").has_value());
    EXPECT_FALSE(loader.ReadFile("../CMakeLists.txt").has_value());
    EXPECT_FALSE(loader.ReadFile("/etc/hostname").has_value());
}

TEST_F(LuaStateTest, GetFunctionLogsAMissOnlyWhenAsked) {
    std::vector<std::string> errors;
    const engine::Log::Handler capture = engine::Log::Handler(
        [&](const std::string& message, const std::string&, engine::LogSeverity severity) {
            if (severity == engine::LogSeverity::Error)
                errors.push_back(message);
        },
        "capture");
    engine::Log::Subscribe(capture);
    Run("notAFunction = 1");
    EXPECT_TRUE(state.GetFunction("GameStart", false).empty());
    EXPECT_TRUE(state.GetFunction("notAFunction").empty());
    engine::Log::Unsubscribe(capture);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("notAFunction"), std::string::npos);
}

TEST_F(LuaStateTest, TableFieldsAndFunctionFields) {
    const LuaTable table = LuaTable::Create(state.L());
    table.Set("n", 7);
    table.Set(1, std::string("first"));
    Run("function Set(t) t.onUpdate = function() return 'u' end; t.onFiexdUpdate = 3 end");
    state.GetFunction("Set").Call(table);
    EXPECT_EQ(table.Get<int>("n"), 7);
    EXPECT_EQ(table.Get<std::string>(1), "first");
    EXPECT_EQ(table.GetFunction("onUpdate").Call<std::string>(), "u");
    EXPECT_TRUE(table.GetFunction("onFiexdUpdate").empty());  // not a function
    EXPECT_TRUE(table.GetFunction("onDestroy").empty());      // absent
}

TEST_F(LuaStateTest, ValueTypesRoundTripWithTheirMetatables) {
    const LuaFunction twice = Function("function(v) return v * 2, getmetatable(v) == Vector3 end");
    const auto [doubled, typed] =
        twice.Call<std::tuple<engine::Vector3, bool>>(engine::Vector3{1.f, -2.f, 3.5f});
    EXPECT_EQ(doubled, (engine::Vector3{2.f, -4.f, 7.f}));
    EXPECT_TRUE(typed);

    const LuaFunction echo = Function("function(a, b, c) return a, b, c end");
    const auto [v2, v4, q] =
        echo.Call<std::tuple<engine::Vector2, engine::Vector4, engine::Quaternion>>(
            engine::Vector2{1.f, 2.f}, engine::Vector4{1.f, 2.f, 3.f, 4.f},
            engine::Quaternion{0.f, 0.f, 0.f, 1.f});
    EXPECT_EQ(v2, (engine::Vector2{1.f, 2.f}));
    EXPECT_EQ(v4, (engine::Vector4{1.f, 2.f, 3.f, 4.f}));
    EXPECT_EQ(q, engine::Quaternion::Identity());
}

TEST_F(LuaStateTest, SequenceConversionsLeaveTheStackBalanced) {
    Run("seq = {}; for i = 1, 50 do seq[i] = i end");
    lua_getglobal(state.L(), "seq");
    const int top = state.GetTop();
    const auto items = Stack<std::vector<int>>::Get(state.L(), -1);
    EXPECT_EQ(state.GetTop(), top);
    ASSERT_EQ(items.size(), 50u);
    EXPECT_EQ(items[49], 50);
    Stack<std::vector<std::string>>::Push(state.L(), {"a", "b"});
    EXPECT_EQ(state.GetTop(), top + 1);
    EXPECT_EQ(Stack<std::vector<std::string>>::Get(state.L(), -1),
              (std::vector<std::string>{"a", "b"}));
    state.SetTop(0);
}

TEST_F(LuaStateTest, LuaQuaternionsAgreeWithTheEngine) {
    const LuaFunction euler = Function("function(x, y, z) return Quaternion.Euler(x, y, z) end");
    const LuaFunction rotate = Function("function(q, v) return q * v end");
    for (const engine::Vector3 angles :
         {engine::Vector3{0.f, 90.f, 0.f}, engine::Vector3{30.f, 45.f, 60.f},
          engine::Vector3{-80.f, 10.f, 170.f}}) {
        const auto fromLua = euler.Call<engine::Quaternion>(angles.x, angles.y, angles.z);
        const auto fromEngine = engine::Quaternion::Euler(angles);
        EXPECT_NEAR(fromLua.x, fromEngine.x, 1e-5f);
        EXPECT_NEAR(fromLua.y, fromEngine.y, 1e-5f);
        EXPECT_NEAR(fromLua.z, fromEngine.z, 1e-5f);
        EXPECT_NEAR(fromLua.w, fromEngine.w, 1e-5f);
        const engine::Vector3 v{1.f, 2.f, 3.f};
        const auto rotated = rotate.Call<engine::Vector3>(fromEngine, v);
        const auto expected = fromEngine * v;
        EXPECT_NEAR((rotated - expected).magnitude(), 0.f, 1e-5f);
    }
}

TEST_F(LuaStateTest, NativeModulesOpenInHostOrder) {
    for (const NativeModule& module : kNativeModules) {
        state.OpenModule(module.open);
        EXPECT_TRUE(lua_istable(state.L(), -1)) << module.name;
    }
    state.GetRegistryField("_LOADED");
    const int loaded = state.GetTop();
    state.OpenModule(luaopen_cjson);
    state.SetField(loaded, "cjson");
    state.OpenModule(luaopen_cjson_safe);
    state.SetField(loaded, "cjson.safe");
    state.BeginPreload();
    state.RegisterPreload("socket.core", luaopen_socket_core);
    state.EndPreload();
    state.SetTop(0);

    Run("assert(package.loadlib == nil and #package.loaders == 2)"
        "; assert(type(require('sproto.core').newproto) == 'function' and require('pb') == pb)"
        "; assert(type(require('protobuf.c')._env_new) == 'function')");
    Run("json = require('cjson').encode({ a = 1 }); safe = require('cjson.safe').decode('{')"
        "; band = bit.band(6, 3); lpegType = type(lpeg.P) or type(require('lpeg').P)"
        "; socketType = type(require('socket.core').tcp)");
    EXPECT_EQ(state.GetGlobal("json").asString(), "{\"a\":1}");
    EXPECT_TRUE(state.GetGlobal("safe").isNil());
    EXPECT_EQ(state.GetGlobal("band").asNumber(), 2);
    EXPECT_EQ(state.GetGlobal("lpegType").asString(), "function");
    EXPECT_EQ(state.GetGlobal("socketType").asString(), "function");
}

// TryCall is Call for holders to whom no function means no callback: an empty handle
// calls nothing and throws nothing; a set one passes its arguments as Call does.
TEST_F(LuaStateTest, TryCallCallsOnlyAHandleThatHoldsAFunction) {
    Run("calls = 0; function count(a, b) calls = calls + a + b end");
    LuaFunction released = state.GetFunction("count");
    released.Release();
    const struct {
        const char* name;
        LuaFunction handle;
        bool called;
    } cases[] = {
        {"never set", LuaFunction(), false},
        {"released", released, false},
        {"set", state.GetFunction("count"), true},
    };
    for (const auto& c : cases) {
        const double before = state.GetGlobal("calls").asNumber();
        EXPECT_EQ(c.handle.TryCall(2, 3), c.called) << c.name;
        EXPECT_EQ(state.GetGlobal("calls").asNumber() - before, c.called ? 5 : 0) << c.name;
    }
    EXPECT_THROW(Function("function() error('boom') end").TryCall(), LuaException);
    const LuaFunction closed = state.GetFunction("count");
    state.Dispose();
    EXPECT_FALSE(closed.TryCall(1, 1));
}

// Every state runs the base scripts as its loader gives them now (an edited file is not
// run from an earlier state's copy), keeping their names and lines for messages.
TEST(LuaStateBaseScripts, EachStateRunsTheBaseScriptsAsTheLoaderGivesThem) {
    InstalledLoader installed;
    const std::string original = *installed.loader->ReadFile("runtime/Coroutines.lua");
    const std::string where =
        "local i = debug.getinfo(WaitForSeconds, 'S');"
        "where = i.source .. ':' .. i.linedefined .. '-' .. i.lastlinedefined";
    const struct {
        std::string source;
        bool edited;
    } rounds[] = {{original, false},
                  {original, false},
                  {original + "\nedited = true", true},
                  {original, false}};
    std::string first;
    for (const auto& round : rounds) {
        installed.loader->files["runtime/Coroutines.lua"] = round.source;
        LuaState state;
        state.Start();
        EXPECT_EQ(state.GetGlobal("edited").asBool(), round.edited);
        state.DoString(where);
        const std::string seen = state.GetGlobal("where").asString();
        EXPECT_EQ(seen.rfind("@runtime/Coroutines.lua:31-", 0), 0u) << seen;
        if (first.empty())
            first = seen;
        EXPECT_EQ(seen, first);
    }
    installed.loader->files["runtime/Coroutines.lua"] = "this is not lua";
    LuaState broken;
    try {
        broken.Start();
        ADD_FAILURE() << "a broken base script started";
    } catch (const LuaException& error) {
        EXPECT_NE(error.message().find("runtime/Coroutines.lua:1:"), std::string::npos)
            << error.message();
    }
}

TEST_F(LuaStateTest, DisposeEmptiesEveryHandle) {
    LuaFunction handle = Function("function() end");
    state.Dispose();
    EXPECT_TRUE(state.disposed());
    EXPECT_TRUE(handle.empty());
    handle.Release();  // harmless after dispose
}

TEST(LuaStateOptions, RuntimeOptionsAndJit) {
    InstalledLoader installed;
    LuaState state;
    EXPECT_FALSE(state.debuggerOption());
    EXPECT_TRUE(state.socketOption());
    state.DoString("on = jit.status()");
    EXPECT_TRUE(state.GetGlobal("on").asBool());
}

TEST(LuaStateDefaultLoader, UsesTheSearchDirectoriesOfTheState) {
    ASSERT_EQ(FileLoader::Installed(), nullptr);
    LuaState state({.searchDirs = {testing::SourceDir()}});
    state.Start();  // finds runtime/*.lua in the repository
    EXPECT_FALSE(state.GetTable("UpdateBeat").empty());
}

}  // namespace
}  // namespace script

namespace script {
namespace {

extern "C" void InterruptFromSignal(int) {
    LuaState::RequestInterrupt();
}

TEST(LuaStateInterruptTest, AnInterruptStopsInterpretedCodeAtItsNextInstruction) {
    LuaState::SetJitEnabled(false);
    LuaState state;
    LuaState::SetJitEnabled(true);
    // Bounded, so that a failure ends the test after some seconds instead of hanging it.
    state.DoString("function Spin() local n = 0 while n < 2e9 do n = n + 1 end end");
    // As the tool does: from a signal handler, on the thread running the loop.
    const auto previous = std::signal(SIGALRM, InterruptFromSignal);
    itimerval once{};
    once.it_value.tv_usec = 50000;
    setitimer(ITIMER_REAL, &once, nullptr);
    try {
        state.DoString("Spin()");
        FAIL() << "the loop was not interrupted";
    } catch (const LuaException& error) {
        EXPECT_EQ(error.message(), "chunk:1: interrupted");
        EXPECT_NE(error.traceback().find("in function 'Spin'"), std::string::npos)
            << error.traceback();
    }
    std::signal(SIGALRM, previous);
    // The hook has removed itself; a cancelled request never fires.
    state.DoString("done = 1");
    LuaState::RequestInterrupt();
    LuaState::CancelInterrupt();
    state.DoString("for i = 1, 1000 do done = i end");
    EXPECT_EQ(state.GetGlobal("done").asNumber(), 1000);
}

}  // namespace
}  // namespace script
