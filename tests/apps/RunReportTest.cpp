// tessel run --report: what a game leaves behind is listed at exit, and --report=strict
// fails a game that leaves anything.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel {
namespace {

using testing::TempDir;

using testing::Outcome;
using testing::ReadText;

Outcome RunTessel(const TempDir& dir, const std::string& arguments) {
    return testing::RunTessel(dir.path(), arguments);
}

// The report: from its first line to the end of the output.
std::string ReportOf(const std::string& out) {
    const auto start = out.find("tessel: report:");
    return start == std::string::npos ? "" : out.substr(start);
}

// Leaves one of each behind. Two cache entries where one holds the other show both
// rules: an entry held only by an entry that is swept anyway is not listed; one held by a
// left-over entry is.
constexpr const char kLeakyGame[] = R"(
function GameStart()
  Tessel.RESLoad.Instance.LoadScendFinishHandler = function() end
  local keeper = Engine.SceneObject.New("Keeper")
  Engine.SceneObject.DontDestroyOnLoad(keeper)
  keeper:AddComponent(ScriptedComponent):SetLuaTableCallback({})
  Engine.SceneObject.New("Scenery")
  Tessel.CSTimer.Instance:SetupTimer("tick", function() end, 1, true)
  local cache = Tessel.ResourceCacheManager.Instance
  local function entry(name)
    local info = Tessel.AssetInfo.New(name, nil)
    cache:SetAsst(info)
    return info
  end
  local leaked = entry("leaked/top")
  leaked:Retain()
  leaked:AddRetainAsset(entry("leaked/dependency"))
  entry("swept/top"):AddRetainAsset(entry("swept/dependency"))
  StartCoroutine(function() WaitForSeconds(1000) end)
  local beats = 0
  UpdateBeat:Add(function()
    beats = beats + 1
    if beats == 2 then
      Tessel.MainThreadRun.Instance:RunOnMainThread(function() end)
      Engine.Application.Quit()
    end
  end)
end
)";

TEST(RunReportTest, LeakyGameIsReportedExactlyAndStrictFailsIt) {
    TempDir dir;
    dir.Write("src/GameLaunch.lua", kLeakyGame);
    const std::string game = (dir.path() / "game").string();
    ASSERT_EQ(
        RunTessel(dir, "pack " + (dir.path() / "src").string() + " " + game + "/gameres/script")
            .exitCode,
        0);
    const std::string run = "run " + game + " --fast --persistent " +
                            (dir.path() / "persistent").string() + " --report";
    const Outcome plain = RunTessel(dir, run);
    EXPECT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_EQ(ReportOf(plain.out),
              "tessel: report: script references held from C++:\n"
              "  1 held by callback handle\n"
              "  1 held by scripted component\n"
              // The timer's handler and the queued work; the waiting coroutine.
              "  2 held by callback (timer handler, bundle callback, delegate ...)\n"
              "  1 held by other holder\n"
              "tessel: report: bundle cache entries still counted:\n"
              "  leaked/top count 1 (1 by scripts or components)\n"
              "  leaked/dependency count 1 (by leaked/top)\n"
              "tessel: report: scene objects still alive:\n"
              "  Keeper\n"
              "tessel: report: routines still waiting:\n"
              "  of Tessel.LuaManager on GameLauncher\n"
              "tessel: report: main-thread work still queued:\n"
              "  <lua function>\n");
    const Outcome strict = RunTessel(dir, run + "=strict");
    EXPECT_EQ(strict.exitCode, 3) << strict.err;
    EXPECT_EQ(ReportOf(strict.out), ReportOf(plain.out));
}

TEST(RunReportTest, ExampleGameLeavesNothingBehind) {
    TempDir dir;
    const Outcome outcome =
        RunTessel(dir, std::string("run ") + TESSEL_EXAMPLE_GAME_DIR + " --fast --persistent " +
                           (dir.path() / "persistent").string() + " --report=strict");
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    EXPECT_EQ(ReportOf(outcome.out), "tessel: report: nothing left behind\n");
}

TEST(RunReportTest, UnknownReportModeIsRefused) {
    TempDir dir;
    const Outcome outcome = RunTessel(dir, "run " + dir.path().string() + " --report=loud");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(outcome.err.find("--report"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace Tessel
