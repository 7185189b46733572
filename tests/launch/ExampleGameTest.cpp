#include <gtest/gtest.h>

#include <string>

#include "tests/launch/Command.h"

namespace Tessel {
namespace {

// The example game built by the build, run on the virtual clock: it must boot, show and
// swap its portrait, play its music and sounds, run its cooldowns and quit by itself.
TEST(ExampleGameTest, PlaysThroughAndQuitsByItself) {
    testing::TempDir dir;
    const testing::Outcome outcome =
        testing::RunTessel(dir.path(), std::string("run ") + TESSEL_EXAMPLE_GAME_DIR +
                                           " --fast --frames 3000 --persistent " +
                                           (dir.path() / "persistent").string());
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // In this order, each after the one before.
    const char* expected[] = {
        "boot: game data in ",
        "portrait shows hero_idle from ui/hero_idle",
        "a stone golem appears with 12 hit points",
        "music audio/theme playing: true, looping: true, volume 0.6",
        "strike ready in 0.4 s",
        "strike 1: stone golem has 9 hit points left",
        "portrait swapped to hero_attack",
        "portrait swapped to hero_idle",
        "strike 4: stone golem has 0 hit points left",
        "the stone golem is defeated after 4 strikes",
        "loot panel from ui/loot_panel, counter at (1140.00, 570.00, 0.00)",
        "coin landed on the counter at (1140.00, 570.00, 0.00)",
        "loot panel closed",
        "music still playing: true; sound-effect players: soul_0=audio/",
        "game over, quitting",
    };
    std::size_t from = 0;
    for (const char* line : expected) {
        const std::size_t found = outcome.out.find(line, from);
        ASSERT_NE(found, std::string::npos)
            << "missing after offset " << from << ": " << line << "\n"
            << outcome.out;
        from = found;
    }
}

}  // namespace
}  // namespace Tessel
