// `tessel run --screenshot` on the example game, as a CI job would take screenshots.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/ImageCodec.h"
#include "tests/launch/Command.h"
#include "tests/support/ReferenceImage.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

class RunScreenshotTest : public ::testing::Test {
  protected:
    Outcome Run(const std::string& options, const std::string& environment = "") {
        return RunTessel(dir_.path(),
                         std::string("run ") + TESSEL_EXAMPLE_GAME_DIR + " --fast --persistent " +
                             (dir_.path() / "persistent").string() + " " + options,
                         environment);
    }
    std::string Shot(const std::string& name) const { return (dir_.path() / name).string(); }

    TempDir dir_;
};

TEST_F(RunScreenshotTest, TheSameGameGivesTheSameBytesEveryRun) {
    const Outcome first = Run("--screenshot " + Shot("a.png") + " --at 60");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_THAT(first.out, HasSubstr("screenshot " + Shot("a.png") + " after frame 60"));
    // The run ends with its last screenshot: the game's later lines never come.
    EXPECT_THAT(first.out, ::testing::Not(HasSubstr("game over")));
    ASSERT_EQ(Run("--screenshot " + Shot("b.png") + " --at 60").exitCode, 0);
    const std::string bytes = ReadText(Shot("a.png"));
    EXPECT_GT(bytes.size(), 1000u);
    EXPECT_EQ(ReadText(Shot("b.png")), bytes);
}

// The README shows docs/images/example-game.png; it must stay what tools/screenshot.sh
// makes (TESSEL_UPDATE_REFERENCES=1 rewrites it).
TEST_F(RunScreenshotTest, TheReadmeScreenshotIsWhatTheBuildMakes) {
    const std::string timeline = std::string(TESSEL_SOURCE_ROOT) + "/examples/game/input/menu.json";
    // The picture is taken before the timeline's last actions, which the run never reaches.
    const Outcome outcome = Run("--input " + timeline + " --input-lenient --screenshot " +
                                Shot("readme.png") + " --at 290");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    std::ifstream in(Shot("readme.png"), std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const engine::ImageDecodeResult decoded = engine::DecodeImage(bytes);
    ASSERT_TRUE(decoded.image) << decoded.error;
    EXPECT_TRUE(MatchesReference(
        *decoded.image, std::string(TESSEL_SOURCE_ROOT) + "/docs/images/example-game.png", 2));
}

TEST_F(RunScreenshotTest, SeveralFramesWriteOneFileEach) {
    const Outcome outcome = Run("--screenshot " + Shot("shot.png") + " --at 30,10 --size 320x180");
    ASSERT_EQ(outcome.exitCode, 0) << outcome.err;
    const std::string early = ReadText(Shot("shot-10.png"));
    const std::string late = ReadText(Shot("shot-30.png"));
    ASSERT_FALSE(early.empty());
    EXPECT_NE(early, late);  // the icon has spun
    // The PNG header's size fields: 320 by 180.
    ASSERT_GT(early.size(), 24u);
    EXPECT_EQ(early.substr(16, 8), std::string("\0\0\x01\x40\0\0\0\xb4", 8));
}

// "end" is the last frame, whether the game quits by itself or --frames ends the run;
// it and a --report keep the run going after the numbered screenshots.
TEST_F(RunScreenshotTest, TheLastFrameAndAReportOutlastTheNumberedShots) {
    const Outcome quits = Run("--screenshot " + Shot("end.png") + " --at end");
    ASSERT_EQ(quits.exitCode, 0) << quits.err;
    EXPECT_THAT(quits.out, HasSubstr("game over, quitting"));
    EXPECT_THAT(quits.out, ::testing::MatchesRegex("(.|\n)*screenshot " + Shot("end.png") +
                                                   " after frame [0-9]+ \\(the last\\)\n(.|\n)*"));
    EXPECT_GT(ReadText(Shot("end.png")).size(), 1000u);

    const Outcome limited = Run("--screenshot " + Shot("two.png") + " --at end,20 --frames 40");
    ASSERT_EQ(limited.exitCode, 0) << limited.err;
    EXPECT_THAT(limited.out, HasSubstr("screenshot " + Shot("two-20.png") + " after frame 20\n"));
    EXPECT_THAT(limited.out,
                HasSubstr("screenshot " + Shot("two-end.png") + " after frame 40 (the last)"));
    EXPECT_NE(ReadText(Shot("two-20.png")), ReadText(Shot("two-end.png")));

    const Outcome reported = Run("--screenshot " + Shot("r.png") + " --at 10 --report");
    ASSERT_EQ(reported.exitCode, 0) << reported.err;
    EXPECT_THAT(reported.out, HasSubstr("after frame 10"));
    EXPECT_THAT(reported.out, HasSubstr("game over, quitting"));
}

TEST_F(RunScreenshotTest, BadOptionsAndUnreachedFramesFail) {
    struct Case {
        std::string options;
        std::string error;
    } cases[] = {
        {"--screenshot " + Shot("x.png") + " --size 0x10 --at 5", "--size must be WIDTHxHEIGHT"},
        {"--screenshot " + Shot("x.png") + " --size big --at 5", "--size must be WIDTHxHEIGHT"},
        {"--screenshot " + Shot("x.png"), "--screenshot needs --at or --frames"},
        {"--screenshot " + Shot("x.png") + " --frames 5 --at 9", "--at 9 is past --frames 5"},
        {"--at 3", "--at needs --screenshot"},
        {"--screenshot " + Shot("x.png") + " --at soon", "--at takes frame numbers or \"end\""},
        {"--screenshot " + Shot("x.png") + " --at 5,-2", "--at takes frame numbers"},
        {"--screenshot " + Shot("x.png") + " --at 0", "--at counts frames from 1"},
        // The game quits by itself long before.
        {"--screenshot " + Shot("x.png") + " --at 100000",
         "before the screenshot after frame 100000"},
        {"--screenshot " + dir_.path().string() + "/missing/x.png --at 2",
         "cannot write the screenshot"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = Run(c.options);
        EXPECT_EQ(outcome.exitCode, 1) << c.options;
        EXPECT_THAT(outcome.err, HasSubstr(c.error)) << c.options;
    }
}

TEST_F(RunScreenshotTest, TheWindowWithoutADisplaySaysSoAndExitsTwo) {
    const Outcome outcome = Run("--window --frames 5", "-u DISPLAY -u WAYLAND_DISPLAY");
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_THAT(outcome.err, HasSubstr("tessel: cannot show the window: "));
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.out, "");  // nothing ran
}

}  // namespace
}  // namespace Tessel::testing
