// `tessel run --jvm CLASSPATH` as a user runs it: the example game's rewarded video
// answered by the Java stand-in for the SDK through the bridge on JNI, and the ways a
// run against Java classes fails.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/launch/Command.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RunWithJvmTest : public ::testing::Test {
  protected:
    Outcome Run(const std::string& options) {
        return RunTessel(dir_.path(), std::string("run ") + TESSEL_EXAMPLE_GAME_DIR +
                                          " --fast --frames 3000 --persistent " +
                                          (dir_.path() / "persistent").string() + " " + options);
    }

    TempDir dir_;
};

// The lines of `out` that hold one of the marks, in order.
std::vector<std::string> LinesWith(const std::string& out, const std::vector<std::string>& marks) {
    std::vector<std::string> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string& mark : marks) {
            if (line.find(mark) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

TEST_F(RunWithJvmTest, TheExampleGamesRewardedVideoIsAnsweredByJavaClasses) {
    const Outcome outcome =
        Run(std::string("--jvm ") + TESSEL_EXAMPLE_SDK_JAR + " --jvm-option -Xcheck:jni");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_THAT(
        LinesWith(outcome.out, {"CallSDK:", "rewarded video", "sdk result", "reward granted"}),
        ElementsAre("CallSDK:RewardAdIsReady data:{}", HasSubstr("rewarded video ready: true"),
                    "CallSDK:ShowRewardVideoAd data:{}",
                    HasSubstr("sdk result ShowRewardVideoAd: code 1"),
                    HasSubstr("reward granted: the hero has 50 gold")));
    // The listener logs on the SDK's thread after handing the result over, so its line
    // has no fixed place among the game's.
    EXPECT_THAT(LinesWith(outcome.out, {"OnRewardListener"}),
                ElementsAre("OnRewardListener_onReward "));
    // The Java class took the call (the simulator writes no such line).
    EXPECT_THAT(outcome.out, HasSubstr("ZendroBridge (Java): ShowRewardVideoAd"));
    EXPECT_THAT(outcome.out, HasSubstr("game over, quitting"));
    EXPECT_THAT(outcome.out + outcome.err, ::testing::Not(HasSubstr("WARNING")));
}

TEST_F(RunWithJvmTest, AClassPathWithoutTheSdkIsAScriptErrorTheGameSurvives) {
    const Outcome outcome = Run("--jvm " + dir_.path().string());
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    // The error carries the script line that made the call, as every bound-call error does.
    EXPECT_THAT(outcome.out, HasSubstr("no platform SDK: game/Ads.lua:20: "
                                       "java.lang.ClassNotFoundException: "
                                       "com.zendro.sdk.ZendroBridge"));
    EXPECT_THAT(outcome.out, HasSubstr("game over, quitting"));
}

TEST_F(RunWithJvmTest, AVmThatDoesNotStartOrAnSdkFileStopTheRun) {
    struct Case {
        std::string options;
        std::string error;
    };
    const Case cases[] = {
        {"--jvm /tmp --jvm-option -Xno-such-option",
         "tessel: the Java VM cannot start: JNI_CreateJavaVM answered -1"},
        {"--jvm /tmp --sdk " + std::string(TESSEL_EXAMPLE_SDK_JAR), "--sdk excludes --jvm"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.options);
        EXPECT_EQ(outcome.exitCode, 2) << c.options;
        EXPECT_THAT(outcome.err, HasSubstr(c.error)) << c.options;
        EXPECT_THAT(outcome.out, ::testing::Not(HasSubstr("boot:"))) << c.options;
    }
}

}  // namespace
}  // namespace Tessel::testing
