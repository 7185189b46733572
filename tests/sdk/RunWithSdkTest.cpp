// `tessel run --sdk FILE` as a user runs it: the example game's rewarded video through
// the simulator configured by the file, and a file the simulator cannot use.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Runs the built command on the example game with an SDK configuration written to a temporary
// directory, then judges the run by its exit code, its output and the simulator's record of calls.
// RunGame has to come before Record, because the run creates the record under the same temporary
// directory. Two tests let the game finish, with and without a ready video, and the last has the
// configuration refused.
class RunWithSdkTest : public ::testing::Test {
  protected:
    Outcome RunGame(const std::string& sdkJson) {
        const std::string file = dir_.Write("sdk.json", sdkJson);
        return RunTessel(dir_.path(), std::string("run ") + TESSEL_EXAMPLE_GAME_DIR +
                                          " --fast --frames 3000 --sdk " + file + " --persistent " +
                                          (dir_.path() / "persistent").string());
    }
    std::string Record() const { return ReadText(dir_.path() / "persistent" / "sdk-calls.jsonl"); }

    TempDir dir_;
};

TEST_F(RunWithSdkTest, TheExampleGamesRewardedVideoRunsThroughTheSimulator) {
    // Main-thread answers wait in game time, so the run on the virtual clock repeats exactly.
    const Outcome outcome = RunGame(R"({"thread": "main", "delay_ms": 20,
        "answers": {"ShowRewardVideoAd": {"callback": "onReward"}},
        "record": "sdk-calls.jsonl"})");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // The SDK's lines in the game's output, in order.
    std::vector<std::string> sdkLines;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        // A line is kept once even if it holds several of the marks, because the break leaves the
        // inner loop at the first match.
        for (const char* mark :
             {"CallSDK:", "rewarded video", "OnRewardListener", "sdk result", "reward granted"}) {
            if (line.find(mark) != std::string::npos) {
                sdkLines.push_back(line);
                break;
            }
        }
    }
    // ElementsAre also fails on extra SDK lines. The listener's own log line comes before "sdk
    // result", because the script gets the result in a later frame than the SDK's answer.
    EXPECT_THAT(
        sdkLines,
        ElementsAre("CallSDK:RewardAdIsReady data:{}", HasSubstr("rewarded video ready: true"),
                    "CallSDK:ShowRewardVideoAd data:{}", "OnRewardListener_onReward ",
                    HasSubstr("sdk result ShowRewardVideoAd: code 1"),
                    HasSubstr("reward granted: the hero has 50 gold")));
    EXPECT_THAT(outcome.out, HasSubstr("game over, quitting"));
    // Compared byte for byte: the query has an empty argument list, and a listener is recorded by
    // its Java interface name.
    EXPECT_EQ(
        Record(),
        "{\"class\":\"com.zendro.sdk.ZendroBridge\",\"method\":\"RewardAdIsReady\",\"args\":[]}\n"
        "{\"class\":\"com.zendro.sdk.ZendroBridge\",\"method\":\"ShowRewardVideoAd\",\"args\":"
        "[{\"listener\":\"com.zendro.sdk.ZendroBridge$OnRewardListener\"}]}\n");
}

TEST_F(RunWithSdkTest, NoAdReadyMeansNoVideo) {
    const Outcome outcome = RunGame(R"({"queries": {"RewardAdIsReady": false}})");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(outcome.out, HasSubstr("rewarded video ready: false"));
    // CallSDK logs the action's name, so its absence shows that the game never asked for the
    // video.
    EXPECT_THAT(outcome.out, Not(HasSubstr("ShowRewardVideoAd")));
    EXPECT_THAT(outcome.out, HasSubstr("game over, quitting"));
}

TEST_F(RunWithSdkTest, AFileTheSimulatorCannotUseStopsTheRunNamingTheMember) {
    // A link in the persistent directory that leads out of it.
    const auto persistent = dir_.path() / "persistent";
    std::filesystem::create_directories(persistent);
    std::filesystem::create_directories(dir_.path() / "elsewhere");
    std::filesystem::create_directory_symlink(dir_.path() / "elsewhere", persistent / "out");
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"answers": {"ShowRewardVideoAd": {"callbak": "onReward"}}})",
         "sdk.json: /answers/ShowRewardVideoAd/callbak is not a member of the simulator's "
         "configuration"},
        {R"({"record": "/tmp/sdk-calls.jsonl"})",
         "sdk.json: /record must stay below the persistent data directory"},
        {R"({"record": "out/sdk-calls.jsonl"})",
         "sdk.json: /record \"out/sdk-calls.jsonl\" goes through a symbolic link that leads out "
         "of the persistent data directory"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = RunGame(c.json);
        EXPECT_EQ(outcome.exitCode, 1) << c.json;
        EXPECT_THAT(outcome.err, HasSubstr(c.error)) << c.json;
        EXPECT_THAT(outcome.out, Not(HasSubstr("boot:"))) << c.json;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path() / "elsewhere"));
}

}  // namespace
}  // namespace Tessel::testing
