// The example game's menu driven by `tessel run --input`, as a CI job would check a UI flow.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/launch/Command.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string RunGame(TempDir& dir, const std::string& input, Outcome& outcome) {
    outcome = RunTessel(dir.path(), std::string("run ") + TESSEL_EXAMPLE_GAME_DIR +
                                        " --fast --frames 3000 --persistent " +
                                        (dir.path() / "persistent").string() + " --input " + input);
    return outcome.out;
}

TEST(ExampleGameInput, TheTimelineClicksTheButtonAndDragsTheSlider) {
    TempDir dir;
    Outcome outcome;
    const std::string out =
        RunGame(dir, std::string(TESSEL_SOURCE_DIR) + "/examples/game/input/menu.json", outcome);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_THAT(out, HasSubstr("[game f059  1.00s] menu: Boost clicked (1)"));
    EXPECT_THAT(out, HasSubstr("menu: Volume set to 0.90"));
    EXPECT_THAT(out, HasSubstr("menu: 2 boosts, volume 0.90, icon spinning: true"));
    EXPECT_THAT(out, HasSubstr("game over, quitting"));
}

TEST(ExampleGameInput, ABadTimelineRunsNothing) {
    TempDir dir;
    const auto bad = dir.path() / "bad.json";
    std::ofstream(bad)
        << "{\"actions\": [\n  {\"frame\": 60, \"action\": \"Clik\", \"target\": \"x\"}\n]}";
    Outcome outcome;
    const std::string out = RunGame(dir, bad.string(), outcome);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "tessel: " + bad.string() + ": actions[0]: unknown action \"Clik\"\n");
    EXPECT_THAT(out, Not(HasSubstr("boot:")));
}

}  // namespace
}  // namespace Tessel::testing
