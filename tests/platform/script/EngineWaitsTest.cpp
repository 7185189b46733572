// The beat driver and the engine waits, run by the engine's frame loop.

#include "platform/script/EngineWaits.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/script/BeatDriver.h"
#include "platform/script/Binding.h"
#include "tests/platform/engine/EngineFixture.h"
#include "tests/platform/script/ScriptTestSupport.h"

namespace script {
namespace {

// An empty component, attached to the LuaManager object because RegisterEngineWaits wants a
// component reference.
class Host final : public engine::Component {};

class ScriptFrameTest : public enginetest::EngineTest {
  protected:
    // Declared before the state, so it is constructed first and destroyed last: the loader is
    // there for the state's whole life.
    testing::InstalledLoader installed;
    LuaState state;
    engine::SceneObject* object = nullptr;

    void SetUp() override {
        EngineTest::SetUp();
        object = engine::SceneObject::Create("LuaManager");
        // The waits are registered before Start() and need the object, so the base SetUp and
        // Create have to come first. No BeatDriver is added here: the coroutine tests run without
        // one.
        RegisterEngineWaits(state, *object->AddComponent<Host>());
        state.Start();
        Run("log = {}; function Note(x) log[#log + 1] = tostring(x) end");
    }
    void TearDown() override {
        // A test may have set a hook that captures this fixture, so it is cleared before the
        // fixture goes away.
        engine::Engine::Get().SetRenderHook(nullptr);
        EngineTest::TearDown();
    }
    void Run(const std::string& source) { state.DoString(source); }
    std::string Log() {
        // Joins the entries in Lua and hands them over through a global. An empty log gives an
        // empty string, which the tests use to show that nothing ran.
        Run("__log = table.concat(log, ' ')");
        return state.GetGlobal("__log").asString();
    }
    BeatDriver* AddDriver() {
        BeatDriver* driver = object->AddComponent<BeatDriver>();
        driver->SetState(state);
        return driver;
    }
};

TEST_F(ScriptFrameTest, WaitForSecondsCountsGameTime) {
    Run("StartCoroutine(function(a) Note(a); WaitForSeconds(0.25); Note('b') end, 'a')");
    EXPECT_EQ(Log(), "a");  // the first step runs at once
    // Two frames of 0.1 s make 0.2 s, still short of 0.25 s. The third makes 0.3 s and resumes the
    // coroutine.
    Tick(2, 0.1f);
    EXPECT_EQ(Log(), "a");
    Tick(1, 0.1f);
    EXPECT_EQ(Log(), "a b");
}

TEST_F(ScriptFrameTest, FrameWaitsResumeAtTheirPointOfTheFrame) {
    engine::Engine::Get().SetRenderHook([this] { Run("Note('render')"); });
    // The coroutines start in the order end, next, fixed but must resume as fixed, next, end, so
    // the point in the frame decides and not the order of starting. The frame of 0.05 s is long
    // enough for a fixed step of 0.02 s.
    Run("StartCoroutine(function() WaitForEndOfFrame(); Note('end') end)"
        "; StartCoroutine(function() Yield(); Note('next') end)"
        "; StartCoroutine(function() WaitForFixedUpdate(); Note('fixed') end)");
    EXPECT_EQ(Log(), "");
    Tick(1, 0.05f);
    EXPECT_EQ(Log(), "fixed next render end");
}

TEST_F(ScriptFrameTest, YieldOnAnOperationWaitsUntilItIsDone) {
    // Both classes are bound, with the base named for the derived one, because the script gets a
    // FlagAsyncOperation where Yield waits on an operation.
    ClassBuilder<engine::AsyncOperation>(state, "Tessel.AsyncOperation");
    ClassBuilder<engine::FlagAsyncOperation>(state, "Tessel.FlagAsyncOperation")
        .Base<engine::AsyncOperation>();
    engine::FlagAsyncOperation operation;
    Run("function Load(op) StartCoroutine(function() Yield(op); Note('loaded') end) end");
    state.GetFunction("Load").Call(&operation);
    Tick(3);
    EXPECT_EQ(Log(), "");
    operation.MarkDone();
    Tick(1);
    EXPECT_EQ(Log(), "loaded");
}

TEST_F(ScriptFrameTest, WrappedCoroutinesStartLaterAndStopForGood) {
    Run("co = WrapLuaCoroutine(function(x) Note(x); WaitForSeconds(0.1); Note('resumed') end)");
    Tick(1);
    EXPECT_EQ(Log(), "");  // not started by wrapping
    // The wrapped coroutine gets 'started' as its x, notes it and waits. It is stopped during that
    // wait, so 'resumed' must not appear in the frames that follow.
    Run("StartCoroutine(co, 'started'); StopCoroutine(co)");
    Tick(3);
    EXPECT_EQ(Log(), "started");

    // Stopping the running coroutine does not cut it off on the spot: it goes on to its next Yield
    // and is not resumed from there.
    Run("StartCoroutine(function() Note('self'); StopCoroutine(coroutine.running())"
        "; Yield(); Note('never') end)");
    Tick(2);
    EXPECT_EQ(Log(), "started self");
}

TEST_F(ScriptFrameTest, WaitsOutsideACoroutineRaiseAClearError) {
    for (const char* wait :
         {"WaitForSeconds", "WaitForFixedUpdate", "WaitForEndOfFrame", "Yield"}) {
        const std::string name(wait);
        Run("ok, err = pcall(" + name + ", 1)");
        EXPECT_FALSE(state.GetGlobal("ok").asBool()) << name;
        EXPECT_NE(
            state.GetGlobal("err").asString().find(name + " must be called inside a coroutine"),
            std::string::npos)
            << state.GetGlobal("err").asString();
    }
}

TEST_F(ScriptFrameTest, AnErrorEndsOnlyItsCoroutineAndIsLogged) {
    // The third coroutine fails inside StartCoroutine, before any frame, so its line comes ahead
    // of 'broken', which fails in the first frame. Neither error leaves Run, and the second
    // coroutine still gets its two frames.
    Run("StartCoroutine(function() Yield(); error('broken') end)"
        "; StartCoroutine(function() Yield(); Yield(); Note('other') end)"
        "; StartCoroutine(function() error('at once') end)");
    Tick(2);
    EXPECT_EQ(Log(), "other");
    const auto exceptions = LinesOf(engine::LogSeverity::Exception);
    ASSERT_EQ(exceptions.size(), 2u);
    EXPECT_NE(exceptions[0].message.find("at once"), std::string::npos);
    EXPECT_NE(exceptions[1].message.find("broken"), std::string::npos);
    EXPECT_NE(exceptions[1].trace.find("stack traceback"), std::string::npos);
}

TEST_F(ScriptFrameTest, BeatsReachHandlersWithAndWithoutReceiver) {
    // A handler added with a receiver gets it as first argument, ahead of the two times. A wrong
    // receiver would make the expression false and put "false" in the log.
    Run("obj = {}; local f = string.format"
        "; UpdateBeat:Add(function(self, dt, udt) Note(self == obj and f('u%.2f/%.2f', dt, udt)) "
        "end, obj)"
        "; LateUpdateBeat:Add(function(dt, udt) Note(f('l%.2f/%.2f', dt, udt)) end)"
        "; FixedUpdateBeat:Add(function(fixed) Note(f('f%.2f', fixed)) end)");
    AddDriver();
    Tick(1, 0.f);  // the driver starts (fixed steps begin after a component's start)
    // Note looks up the global log at each call, so a new table drops whatever the starting frame
    // wrote.
    Run("log = {}");
    engine::Time::SetTimeScale(0.5f);
    // Scaled time is 0.1 * 0.5 = 0.05 s, while the second argument stays at the unscaled 0.10. Two
    // steps of 0.02 s fit into 0.05 s and 0.01 s is left over.
    Tick(1, 0.1f);  // 0.05 s of game time: two fixed steps
    engine::Time::SetTimeScale(1.f);
    EXPECT_EQ(Log(), "f0.02 f0.02 u0.05/0.10 l0.05/0.10");
}

TEST_F(ScriptFrameTest, HandlersMayAddAndRemoveDuringABeat) {
    // A removes itself while it runs, which must not make the beat skip B. In the second beat B
    // removes D again, though D has already gone, and that has to do no harm.
    Run("function A() Note('A'); UpdateBeat:Remove(A); UpdateBeat:Add(C) end"
        "; function B() Note('B'); UpdateBeat:Remove(D) end"
        "; function C() Note('C') end; function D() Note('D') end"
        "; UpdateBeat:Add(A); UpdateBeat:Add(B); UpdateBeat:Add(D)");
    AddDriver();
    Tick(1);
    EXPECT_EQ(Log(), "A B");  // D removed before its turn, C added for the next beat
    Tick(1);
    EXPECT_EQ(Log(), "A B B C");
}

TEST_F(ScriptFrameTest, EveryFailingHandlerIsLoggedWithItsOwnTraceback) {
    // The failing functions have names and are called without return, so they are not tail calls
    // and their frames show up in the traceback. The handler between them shows that a failure
    // does not end the beat.
    Run("local function First() error('first handler') end"
        "; local function Second() error('second handler') end"
        "; UpdateBeat:Add(function() First() end); UpdateBeat:Add(function() Note('ok') end)"
        "; UpdateBeat:Add(function() Second() end)");
    AddDriver();
    Tick(1);
    EXPECT_EQ(Log(), "ok");
    const auto exceptions = LinesOf(engine::LogSeverity::Exception);
    ASSERT_EQ(exceptions.size(), 2u);
    const char* expected[][2] = {{"chunk:1: first handler", "in function 'First'"},
                                 {"chunk:1: second handler", "in function 'Second'"}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(exceptions[i].message, expected[i][0]);
        EXPECT_TRUE(exceptions[i].trace.starts_with("stack traceback:")) << exceptions[i].trace;
        EXPECT_NE(exceptions[i].trace.find(expected[i][1]), std::string::npos)
            << exceptions[i].trace;
    }
}

TEST_F(ScriptFrameTest, AnErrorRepeatedFrameAfterFrameIsLoggedLessOften) {
    // Fails every frame with the same error, except in frame 150 (the count starts again).
    Run("frames = 0; UpdateBeat:Add(function() frames = frames + 1"
        "; if frames ~= 150 then error('again', 0) end end)");
    AddDriver();
    Tick(260);
    std::vector<std::string> messages;
    for (const auto& line : LinesOf(engine::LogSeverity::Exception)) {
        messages.push_back(line.message);
        // The traceback is the handler's own, not grown by the earlier frames.
        EXPECT_EQ(line.trace.find("stack traceback:", 1), std::string::npos) << line.trace;
    }
    // Failures 1 to 9 are logged one by one, then only the 10th and the 100th. Frames 1-149 are a
    // run of 149 and so give 9 + 1 + 1 = 11 lines.
    std::vector<std::string> expected(9, "again");
    expected.push_back("again (10 times in a row)");
    expected.push_back("again (100 times in a row)");
    // Frames 151-260 are a new run of 110.
    expected.insert(expected.end(), 9, "again");
    expected.push_back("again (10 times in a row)");
    expected.push_back("again (100 times in a row)");
    EXPECT_EQ(messages, expected);
}

TEST_F(ScriptFrameTest, StoppedDriverReleasesItsHandlesAndCallsNothing) {
    Run("UpdateBeat:Add(function() Note('u') end)");
    const int before = state.liveReferences();
    BeatDriver* driver = AddDriver();
    // The driver takes its three references as soon as it has the state, before any frame has run.
    EXPECT_EQ(state.liveReferences(), before + 3);
    Tick(1);
    // The component stays on its object after Stop(), so the two later frames show that a stopped
    // driver no longer calls handlers: 'u' is logged once.
    driver->Stop();
    EXPECT_EQ(state.liveReferences(), before);
    Tick(2);
    EXPECT_EQ(Log(), "u");
}

TEST_F(ScriptFrameTest, HandlesReleasedOffThreadAreCollectedAfterLateUpdate) {
    AddDriver();
    Run("function f() end");
    // Counted after the driver was added, so that its own references are part of the base.
    const int before = state.liveReferences();
    LuaFunction handle = state.GetFunction("f");
    // Release on another thread only queues the reference, which is why the count is still one
    // higher after the join. The driver's frame then frees it with no call to Collect() here.
    std::thread([moved = std::move(handle)]() mutable { moved.Release(); }).join();
    EXPECT_EQ(state.liveReferences(), before + 1);
    Tick(1);
    EXPECT_EQ(state.liveReferences(), before);
}

}  // namespace
}  // namespace script
