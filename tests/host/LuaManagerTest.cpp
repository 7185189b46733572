/*
 * Follows a script host through its whole life: the order of its start steps, starts that fail,
 * calls and beats while it runs, and closing or destroying it from C++ or from a script. Entry
 * scripts are given as text and served by the fixture's loader, and StartHost runs the frame in
 * which the host starts. The beat driver appears only after GameStart has succeeded, so its
 * presence or absence is the usual sign of how a start ended. Pointers to the driver or the state
 * are taken before a close, because the host gives null for them afterwards.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/CS2LuaCallbackHandle.h"
#include "tests/host/HostTest.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

// True when one captured entry has this exact severity and holds the text; the same text at
// another severity does not count.
bool AnyMessageContains(const LogCapture& log, const std::string& text,
                        engine::LogSeverity severity) {
    for (const auto& entry : log.entries())
        if (entry.severity == severity && entry.message.find(text) != std::string::npos)
            return true;
    return false;
}

// Records what the state looks like after each step of the start sequence.
class RecordingHost : public LuaManager {
  public:
    // One line per overridden step, in the order in which the base class called them.
    std::vector<std::string> steps;

    // Called before a state exists. The text would change if the state were created earlier.
    std::shared_ptr<script::FileLoader> InitLoader() override {
        steps.push_back(lua() ? "InitLoader with a state" : "InitLoader");
        return LuaManager::InitLoader();
    }
    // The base runs first, so the line shows the stack height and the loaded modules after the
    // step and not before it.
    void OpenLibs() override {
        LuaManager::OpenLibs();
        steps.push_back("OpenLibs top=" + std::to_string(lua()->GetTop()) + Loaded());
    }
    void OpenCJson() override {
        LuaManager::OpenCJson();
        steps.push_back("OpenCJson" + Loaded());
    }
    void OpenLuaSocket() override {
        LuaManager::OpenLuaSocket();
        // Looks only at package.preload, since requiring the module here would load it and change
        // what the test observes.
        lua()->DoString("preloaded = package.preload['socket.core'] ~= nil");
        steps.push_back(std::string("OpenLuaSocket preload=") +
                        (lua()->GetGlobal("preloaded").asBool() ? "yes" : "no"));
    }

  private:
    // Reads package.loaded through a Lua global; a dash stands for a module that is not loaded
    // yet. Needs an open state, so InitLoader does not use it.
    std::string Loaded() const {
        lua()->DoString(
            "loaded = (package.loaded.cjson and 'cjson' or '-') .. ',' .. "
            "(package.loaded['cjson.safe'] and 'cjson.safe' or '-')");
        return " loaded=" + lua()->GetGlobal("loaded").asString();
    }
};

TEST_F(HostTest, StartSequenceRunsItsStepsInOrder) {
    std::vector<std::string> seen;
    loader_->files["probe.lua"] = "return true";
    // The loader reports a file before serving it, which gives a look at the host at two moments
    // inside its start: when the entry script is asked for, and when GameStart requires probe.lua.
    loader_->onRead = [&](const std::string& name) {
        // StartHost has not returned yet at this point, so the host is reached through its
        // singleton.
        LuaManager* host = LuaManager::Instance();
        if (name == LuaManager::kEntryScript)
            seen.push_back(std::string("entry script, binder ran: ") +
                           (host->lua()->GetTable("Tessel.LuaManager").empty() ? "no" : "yes"));
        if (name == "probe.lua")
            seen.push_back(std::string("GameStart, beat driver: ") +
                           (host->loop() || host->sceneObject().GetComponent<script::BeatDriver>()
                                ? "present"
                                : "absent"));
    };
    // The asserts run inside the entry script: if a library were opened too late, the start would
    // fail and the later checks with it.
    auto* host = StartHost<RecordingHost>(R"(
        assert(package.loaded.cjson and package.loaded["cjson.safe"], "cjson not loaded")
        assert(package.preload["socket.core"], "socket.core not preloaded")
        assert(require("socket.core") ~= nil)
        assert(require("cjson").encode({1, 2}) == "[1,2]")
        function GameStart() require("probe") end
    )");

    EXPECT_EQ(host->steps, (std::vector<std::string>{
                               "InitLoader",
                               "OpenLibs top=6 loaded=-,-",
                               "OpenCJson loaded=cjson,cjson.safe",
                               "OpenLuaSocket preload=yes",
                           }));
    EXPECT_EQ(seen, (std::vector<std::string>{"entry script, binder ran: yes",
                                              "GameStart, beat driver: absent"}));
    // Absent during GameStart, present once the start frame is over.
    EXPECT_NE(host->loop(), nullptr);
    // OpenLibs left six values on the stack; a finished start has to leave none.
    EXPECT_EQ(host->lua()->GetTop(), 0);
}

// One way for a start to go wrong, and the text its logged exception must contain.
struct FailingStart {
    const char* name;
    std::optional<std::string> gameLaunch;  // nullopt: no entry script at all
    const char* logged;
};

class HostStartFailure : public HostTest, public ::testing::WithParamInterface<FailingStart> {};

TEST_P(HostStartFailure, StopsWithoutBeatDriver) {
    const FailingStart& c = GetParam();
    LuaManager* host = nullptr;
    if (c.gameLaunch) {
        host = StartHost(*c.gameLaunch);
    } else {
        // StartHost would register an entry script, so for the missing one the component is added
        // by hand and the starting frame run here.
        host = engine::SceneObject::Create("LuaManager")->AddComponent<LuaManager>();
        Frame();
    }
    EXPECT_TRUE(AnyMessageContains(log_, c.logged, engine::LogSeverity::Exception))
        << ::testing::PrintToString(log_.messages());
    EXPECT_EQ(host->loop(), nullptr);
    EXPECT_EQ(host->sceneObject().GetComponent<script::BeatDriver>(), nullptr);
    // Matters for the entry script that defines GameStart and then raises an error: the function
    // exists but must not be called. Where the global was never set, it reads as false.
    EXPECT_FALSE(Global<bool>(host, "startRan"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostStartFailure,
    ::testing::Values(FailingStart{"MissingEntryScript", std::nullopt,
                                   "cannot open GameLaunch.lua: No such file or directory"},
                      FailingStart{"MissingEntryFunction", "x = 1", "GameStart"},
                      FailingStart{"ErrorInEntryScript",
                                   "function GameStart() startRan = true end error('launch boom')",
                                   "launch boom"},
                      FailingStart{"ErrorInEntryFunction",
                                   "function GameStart() error('start boom') end", "start boom"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same start as the MissingEntryFunction case above, which looks for an Exception entry; an
// Error entry is expected as well.
TEST_F(HostTest, MissingEntryFunctionIsLoggedByTheRuntime) {
    StartHost("x = 1");
    EXPECT_TRUE(AnyMessageContains(log_, "GameStart", engine::LogSeverity::Error));
}

TEST_F(HostTest, CallFunctionReturnsAllResultsOrNothingForAMissingFunction) {
    LuaManager* host = StartHost(R"(
        function GameStart() end
        calls = 0
        function Pair(a, b) calls = calls + 1; return a + b, a .. "-" .. b end
    )");
    // Both results come back in order: 2 + 3 = 5, then "2-3".
    const auto results = host->CallFunction("Pair", {2, 3});
    ASSERT_TRUE(results.has_value());
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].asNumber(), 5);
    EXPECT_EQ((*results)[1].asString(), "2-3");

    log_.Clear();
    EXPECT_FALSE(host->CallFunction("Missing", {1}).has_value());
    EXPECT_FALSE(host->CallFunction("calls").has_value());  // a number, not a function
    // Still 1: Pair ran once, and trying to call the number named calls left it as it was.
    EXPECT_EQ(Global<int>(host, "calls"), 1);
    EXPECT_TRUE(AnyMessageContains(log_, "Missing", engine::LogSeverity::Error));
}

TEST_F(HostTest, BeatsReachScriptsEveryFrameAndAHandlerMayRemoveItselfDuringABeat) {
    // The handler once comes first in the list and removes itself while the beat is going through
    // that list. The handler after it must not be skipped because of this.
    LuaManager* host = StartHost(R"(
        function GameStart()
            seen = {}
            local function once(dt) seen[#seen + 1] = "once"; UpdateBeat:Remove(once) end
            UpdateBeat:Add(once)
            UpdateBeat:Add(function(dt, unscaled)
                seen[#seen + 1] = string.format("every %.2f %.2f", dt, unscaled)
            end)
            LateUpdateBeat:Add(function() seen[#seen + 1] = "late" end)
        end
    )");
    // StartHost already ran one frame of 0.02 s, so the list ends up covering three frames. "once"
    // appears in the first of them only.
    Frame(0.05f);
    Frame(0.05f);
    Run(host, "result = table.concat(seen, ',')");
    // The driver added during the start frame already beats in that frame, after GameStart.
    EXPECT_EQ(Global<std::string>(host, "result"),
              "once,every 0.02 0.02,late,every 0.05 0.05,late,every 0.05 0.05,late");
}

TEST_F(HostTest, FixedUpdateBeatRunsPerFixedStep) {
    LuaManager* host = StartHost(R"(
        function GameStart()
            steps = 0
            FixedUpdateBeat:Add(function(dt) steps = steps + 1; fixedDt = dt end)
        end
    )");
    Frame(0.05f);  // two fixed steps of 0.02 s, 0.01 s carried over
    // Exactly two: the start frame contributes no step to the count.
    EXPECT_EQ(Global<int>(host, "steps"), 2);
    // Handlers get the length of the fixed step, not the 0.05 s of the frame.
    EXPECT_FLOAT_EQ(Global<float>(host, "fixedDt"), 0.02f);
}

TEST_F(HostTest, LuaGCRunsAFullCollection) {
    LuaManager* host = StartHost(kPlainLaunch);
    // A userdata from newproxy is used because plain tables have no __gc in Lua 5.1. Once the
    // local is cleared, only a collection stands between the proxy and its finalizer.
    Run(host, R"(
        local proxy = newproxy(true)
        getmetatable(proxy).__gc = function() collected = true end
        proxy = nil
    )");
    host->LuaGC();
    EXPECT_TRUE(Global<bool>(host, "collected"));
}

TEST_F(HostTest, CloseStopsTheBeatsDisposesTheStateAndLeavesTheHostInert) {
    LuaManager* host = StartHost(R"(
        function GameStart()
            beats = 0
            UpdateBeat:Add(function() beats = beats + 1 end)
            function Callback(x) called = x end
        end
    )");
    CS2LuaCallbackHandle handle;
    handle.SetLuaHandle(host->lua()->GetFunction("Callback"));
    // The driver and the state's core are taken before Close. Sharing ownership of the core keeps
    // its reference count readable after the host has let go of the state.
    script::BeatDriver* driver = host->loop();
    const std::shared_ptr<script::detail::StateCore> core = host->lua()->core();
    Frame();

    host->Close();
    EXPECT_EQ(host->lua(), nullptr);
    EXPECT_EQ(host->loop(), nullptr);
    EXPECT_FALSE(driver->running());
    // The handle is emptied by the close itself, before anyone disposes it.
    EXPECT_TRUE(handle.luaHandle().empty());
    handle.Call(1);    // a handle of the closed state calls nothing
    handle.Dispose();  // releasing into the closed state frees nothing twice
    // The count covers the Lua references held from C++, including the one taken for the handle;
    // none may remain.
    EXPECT_EQ(core->liveReferences(), 0);

    // From here on the host is used after its end. InitStart must not open a new state, and the
    // other calls must return without a result.
    Frame();
    host->Close();
    host->InitStart();
    host->DoFile("GameLaunch.lua");
    EXPECT_FALSE(host->CallFunction("Callback", {1}).has_value());
    EXPECT_EQ(host->lua(), nullptr);
    EXPECT_EQ(host->loop(), nullptr);
}

TEST_F(HostTest, AScriptClosingTheHostFinishesItsBeatFirst) {
    LuaManager* host = StartHost(R"(
        function GameStart()
            UpdateBeat:Add(function()
                if not closeNow then return end
                Tessel.LuaManager.Instance:Close()
                afterClose = true
            end)
        end
    )");
    // Kept to tell, within the frame, whether the host still has the very state the script is
    // running in.
    script::LuaState* state = host->lua();
    ASSERT_NE(state, nullptr);
    // Set only now, so the handler did nothing during the start frame.
    Run(host, "closeNow = true");
    bool afterClose = false;
    // The render hook runs in the middle of the frame, after the update beat and before the close
    // is carried out. The state is compared first, so the global is read only while that state is
    // still the host's.
    engine::Engine::Get().SetRenderHook(
        [&] { afterClose = host->lua() == state && state->GetGlobal("afterClose").asBool(); });
    Frame();
    EXPECT_TRUE(afterClose);  // the script went on after its Close call
    EXPECT_EQ(host->lua(), nullptr);
    EXPECT_EQ(host->loop(), nullptr);
    // The next frame is checked for silence, so earlier messages have to go.
    log_.Clear();
    Frame();
    EXPECT_TRUE(log_.entries().empty());
}

// Every place a script can run from may close the host; the frame (and the next ones)
// must end cleanly, with the state gone and nothing logged as an error.
TEST_F(HostTest, AScriptMayCloseTheHostFromAnyCaller) {
    // Each line is pasted into GameStart, where close is a local function. Together they cover the
    // three beats, three coroutine waits and a timer.
    const char* const closers[] = {
        "UpdateBeat:Add(close)",
        "LateUpdateBeat:Add(close)",
        "FixedUpdateBeat:Add(close)",
        "StartCoroutine(function() WaitForEndOfFrame() close() end)",
        "StartCoroutine(function() WaitForFixedUpdate() close() end)",
        "StartCoroutine(function() WaitForSeconds(0) close() end)",
        "Tessel.CSTimer.Instance:SetupTimer('t', function() close() end, 0, false)",
    };
    for (const char* closer : closers) {
        SCOPED_TRACE(closer);
        LuaManager* host = StartHost(std::string(R"(
            function GameStart()
                local function close() Tessel.LuaManager.Instance:Close() end
                )") + closer + R"(
            end
        )");
        // Four frames give the slower callers, such as the fixed step and the waits, time to run
        // and the close time to finish.
        for (int frame = 0; frame < 4; ++frame)
            Frame();
        EXPECT_EQ(host->lua(), nullptr);
        EXPECT_EQ(host->loop(), nullptr);
        for (const auto& entry : log_.entries())
            EXPECT_LT(entry.severity, engine::LogSeverity::Error) << entry.message;
        // Empties the scene before the next round; a host left over would make the next one fail
        // as a second instance.
        engine::Engine::Get().Reset();
        log_.Clear();
    }
}

TEST_F(HostTest, AScriptClosingTheHostDuringItsStartGetsNoBeats) {
    // The handler is added before the close, so it is in the beat list when the start ends; an
    // error entry would reveal that it was run.
    LuaManager* host = StartHost(R"(
        function GameStart()
            UpdateBeat:Add(function() TesselDebug.LogError("beat after close") end)
            Tessel.LuaManager.Instance:Close()
        end
    )");
    Frame();
    EXPECT_EQ(host->lua(), nullptr);
    EXPECT_EQ(host->loop(), nullptr);
    EXPECT_FALSE(AnyMessageContains(log_, "beat after close", engine::LogSeverity::Error));
}

TEST_F(HostTest, ASecondHostFailsWithTheSingletonError) {
    LuaManager* first = StartHost(kPlainLaunch);
    // Placed on another object, so what is refused is a second host anywhere, not just a second
    // component on the same object.
    auto* second = engine::SceneObject::Create("Other")->AddComponent<LuaManager>();
    Frame();
    EXPECT_TRUE(AnyMessageContains(
        log_, "Cannot have two instances of a SingletonComponent : Tessel.LuaManager.",
        engine::LogSeverity::Exception));
    // The first host keeps its place, and the refused one never opens a state.
    EXPECT_EQ(LuaManager::Instance(), first);
    EXPECT_EQ(second->lua(), nullptr);
}

TEST_F(HostTest, DestroyingTheHostStopsItsBeatDriver) {
    LuaManager* host = StartHost(kPlainLaunch);
    script::BeatDriver* driver = host->loop();
    // Destroys only the host component; its scene object stays, and with it the driver, which
    // therefore has to be stopped explicitly.
    engine::Engine::DestroyImmediate(host);
    EXPECT_FALSE(driver->running());
    Frame();  // the driver on the surviving object makes no call into the freed state
}

}  // namespace
}  // namespace Tessel::testing
