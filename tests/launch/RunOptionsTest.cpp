// tessel run's options for the game itself: its arguments, quit handlers, log levels and
// filters, and a strict input timeline.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/launch/Command.h"
#include "tests/launch/GameDir.h"

namespace Tessel {
namespace {

using testing::Outcome;
using testing::TempDir;

class RunOptionsTest : public ::testing::Test {
  protected:
    std::filesystem::path Game(const std::string& name) const { return dir_.path() / name; }
    Outcome Run(const std::string& game, const std::string& options) {
        return testing::RunTessel(dir_.path(), "run " + Game(game).string() + " --persistent " +
                                                   (dir_.path() / "persistent").string() + " " +
                                                   options);
    }
    void WriteGame(const std::string& name, const std::string& entryScript) {
        testing::WritePackage(Game(name), {{"GameLaunch.lua", entryScript}});
        testing::WriteConfig(Game(name));
    }

    TempDir dir_;
};

TEST_F(RunOptionsTest, ArgumentsAfterTheGameReachTheScriptsAsArg) {
    WriteGame("args", R"(function GameStart()
      TesselDebug.Log("arg " .. #arg .. " " .. table.concat(arg, "|") .. " home=" ..
                      tostring(os.getenv("HOME") ~= nil))
      Engine.Application.Quit()
    end)");
    const Outcome withArgs = Run("args", "--fast -- level-3 'two words' --fast");
    EXPECT_EQ(withArgs.exitCode, 0) << withArgs.err;
    EXPECT_NE(withArgs.out.find("arg 3 level-3|two words|--fast home=true\n"), std::string::npos)
        << withArgs.out;
    const Outcome without = Run("args", "--fast");
    EXPECT_NE(without.out.find("arg 0  home=true\n"), std::string::npos) << without.out;
}

struct QuitCase {
    const char* name;
    const char* ending;   // Lua run in the third beat
    const char* options;  // run options
};

// The quit handler runs once, before the host closes, however the run ends; a handler
// removed again does not run, one that raises does not keep the others from running.
TEST_F(RunOptionsTest, QuitHandlersRunOnceHoweverTheRunEnds) {
    const QuitCase cases[] = {
        // A frame limit far away keeps a failing case from running for ever.
        {"game-quits", "Engine.Application.Quit()", "--fast --frames 600"},
        {"host-closed", "Tessel.LuaManager.Instance:Close()", "--fast --frames 600"},
        {"frame-limit", "", "--fast --frames 8"},
    };
    for (const QuitCase& c : cases) {
        WriteGame(c.name, std::string(R"(
          local removed = function() TesselDebug.Log("removed handler ran") end
          function GameStart()
            Engine.Application.AddQuitHandler(function() error("the first handler broke") end)
            Engine.Application.AddQuitHandler(function()
              TesselDebug.Log("quit handler, quitting=" .. tostring(Engine.Application.isQuitting))
            end)
            Engine.Application.AddQuitHandler(removed)
            Engine.Application.RemoveQuitHandler(removed)
            local beats = 0
            UpdateBeat:Add(function()
              beats = beats + 1
              if beats == 3 then )") +
                              c.ending + R"( end
            end)
          end)");
        const Outcome outcome = Run(c.name, c.options);
        EXPECT_EQ(outcome.exitCode, 0) << c.name << ": " << outcome.err;
        const auto first = outcome.out.find("quit handler");
        ASSERT_NE(first, std::string::npos) << c.name << ": " << outcome.out;
        EXPECT_EQ(outcome.out.find("quit handler", first + 1), std::string::npos) << c.name;
        EXPECT_EQ(outcome.out.find("removed handler ran"), std::string::npos) << c.name;
        EXPECT_NE(outcome.err.find("the first handler broke"), std::string::npos) << c.name;
    }
}

TEST_F(RunOptionsTest, QuitHandlerRunsOnInterrupt) {
    WriteGame("interrupted", R"(function GameStart()
      Engine.Application.AddQuitHandler(function() TesselDebug.Log("released on interrupt") end)
      TesselDebug.Log("running")
    end)");
    const auto out = dir_.path() / "interrupted.out";
    const std::string command = std::string(TESSEL_CLI) + " run " + Game("interrupted").string() +
                                " --persistent " + (dir_.path() / "persistent").string() + " >" +
                                out.string() + " 2>&1 & pid=$!; for i in $(seq 500); do grep -q " +
                                "running " + out.string() + " && break; sleep 0.02; done; " +
                                "kill -INT $pid; wait $pid";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(testing::ReadText(out).find("released on interrupt"), std::string::npos)
        << testing::ReadText(out);
}

struct LogCase {
    const char* options;
    bool gameInfo, frameworkInfo, warning, error;
};

TEST_F(RunOptionsTest, LogLevelAndFilterChooseWhatIsPrinted) {
    WriteGame("logs", R"(function GameStart()
      TesselDebug.Log("the game's own line")
      TesselDebug.LogWarning("a game warning")
      TesselDebug.LogError("a game error")
      Engine.Application.Quit()
    end)");
    // "LuaScriptLoad" opens the framework's own info line about the package it read.
    const LogCase cases[] = {
        {"", true, true, true, true},
        {"--log-level debug", true, true, true, true},
        {"--log-filter all", true, true, true, true},
        {"--log-filter game", true, false, true, true},
        {"--log-filter framework", false, true, true, true},
        {"--log-level warning", false, false, true, true},
        {"--log-level error", false, false, false, true},
        {"--log-level error --log-filter game", false, false, false, true},
    };
    for (const LogCase& c : cases) {
        const Outcome outcome = Run("logs", std::string("--fast ") + c.options);
        EXPECT_EQ(outcome.exitCode, 0) << c.options << ": " << outcome.err;
        EXPECT_EQ(outcome.out.find("the game's own line") != std::string::npos, c.gameInfo)
            << c.options << ": " << outcome.out;
        EXPECT_EQ(outcome.out.find("LuaScriptLoad") != std::string::npos, c.frameworkInfo)
            << c.options << ": " << outcome.out;
        EXPECT_EQ(outcome.err.find("a game warning") != std::string::npos, c.warning)
            << c.options << ": " << outcome.err;
        EXPECT_EQ(outcome.err.find("a game error") != std::string::npos, c.error)
            << c.options << ": " << outcome.err;
    }
    EXPECT_EQ(Run("logs", "--fast --log-level verbose").exitCode, 2);
}

struct InputCase {
    const char* name;
    const char* timeline;
    const char* options;
    int exitCode;
    const char* line;  // on stderr ("" for none)
};

TEST_F(RunOptionsTest, StrictInputTimelineFailsOnAMissingTargetOrAnUnreachedFrame) {
    WriteGame("menu", R"(function GameStart()
      local canvas = Engine.SceneObject.New("Canvas")
      Engine.SceneObject.New("Play").transform:SetParent(canvas.transform, false)
    end)");
    const InputCase cases[] = {
        {"fine", R"({"actions": [{"frame": 5, "action": "Click", "target": "Canvas/Play"}]})", "",
         0, ""},
        {"missing", R"({"actions": [{"frame": 5, "action": "Click", "target": "Canvas/Plya"}]})",
         "", 1, "tessel: --input: frame 5: Click: no active object at \"Canvas/Plya\""},
        {"unreached", R"({"actions": [{"frame": 5, "action": "Click", "target": "Canvas/Play"},
                          {"frame": 90, "action": "Click", "target": "Canvas/Play"}]})",
         "", 1,
         "tessel: --input: frame 90: Click \"Canvas/Play\": the run ended before this frame"},
        {"lenient", R"({"actions": [{"frame": 5, "action": "Click", "target": "Canvas/Plya"},
                        {"frame": 90, "action": "Click", "target": "Canvas/Play"}]})",
         "--input-lenient", 0, ""},
    };
    for (const InputCase& c : cases) {
        const auto timeline = dir_.path() / (std::string(c.name) + ".json");
        dir_.Write(timeline.filename().string(), c.timeline);
        const Outcome outcome =
            Run("menu", "--fast --frames 20 --input " + timeline.string() + " " + c.options);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.name << ": " << outcome.err;
        if (*c.line != '\0')
            EXPECT_NE(outcome.err.find(c.line), std::string::npos) << c.name << ": " << outcome.err;
        else
            EXPECT_EQ(outcome.err.find("tessel: --input"), std::string::npos) << c.name;
    }
}

}  // namespace
}  // namespace Tessel
