#include "core/GameStopwatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/LogCapture.h"

namespace {

using namespace std::chrono_literals;
using Tessel::GameStopwatch;
using Tessel::testing::LogCapture;

// The map's absence is process state: Reset brings it back whatever ran before.
TEST(GameStopwatch, BeforeAnyBeginEveryDumpSaysThereAreNoRecords) {
    GameStopwatch::Begin("earlier");
    GameStopwatch::Reset();
    EXPECT_EQ(GameStopwatch::DumpInfo("load"), "=======暂无任何计时器记录=======");
    EXPECT_EQ(GameStopwatch::DumpAllInfo(), "=======暂无任何计时器记录=======");
    EXPECT_EQ(GameStopwatch::GetStopwatch("load"), nullptr);
}

TEST(GameStopwatch, FormatShowsHoursMinutesSecondsAndHundredthsDroppingDays) {
    struct Case {
        std::chrono::milliseconds elapsed;
        const char* text;
    };
    const Case cases[] = {
        {24h + 2h + 3min + 4567ms, "[k] 耗时:02:03:04:56"},
        {0ms, "[k] 耗时:00:00:00:00"},
        {9ms, "[k] 耗时:00:00:00:00"},
        {23h + 59min + 59999ms, "[k] 耗时:23:59:59:99"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GameStopwatch::FormatElapsed("k", c.elapsed), c.text);
}

TEST(GameStopwatch, EndOfAnUnknownKeyDoesNothingAndLogsNothing) {
    GameStopwatch::Begin("known");
    LogCapture capture;
    GameStopwatch::End("never-begun", true);
    EXPECT_TRUE(capture.entries().empty());
    EXPECT_EQ(GameStopwatch::DumpInfo("never-begun"), "暂无[never-begun]计时器记录");
}

TEST(GameStopwatch, EndStopsTheWatchAndLogsItsLineAtErrorSeverity) {
    GameStopwatch::Begin("phase");
    LogCapture capture;
    GameStopwatch::End("phase", true);
    auto* stopwatch = GameStopwatch::GetStopwatch("phase");
    ASSERT_NE(stopwatch, nullptr);
    EXPECT_FALSE(stopwatch->isRunning());
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, engine::LogSeverity::Error);
    EXPECT_EQ(entries[0].message, GameStopwatch::DumpInfo("phase"));
    EXPECT_EQ(entries[0].message.rfind("[phase] 耗时:", 0), 0u);

    capture.Clear();
    GameStopwatch::End("phase", false);
    EXPECT_TRUE(capture.entries().empty());
}

TEST(GameStopwatch, BeginAgainRestartsFromZero) {
    GameStopwatch::Begin("again");
    std::this_thread::sleep_for(30ms);
    GameStopwatch::End("again", false);
    auto* stopwatch = GameStopwatch::GetStopwatch("again");
    const auto first = stopwatch->elapsed();
    ASSERT_GE(first, 30ms);
    GameStopwatch::Begin("again");
    EXPECT_TRUE(stopwatch->isRunning());
    EXPECT_LT(stopwatch->elapsed(), first);
}

TEST(GameStopwatch, DumpAllListsEveryWatchInCreationOrderBetweenHeaders) {
    GameStopwatch::Clear();
    GameStopwatch::Begin("b");
    GameStopwatch::Begin("a");
    GameStopwatch::End("b", false);
    GameStopwatch::End("a", false);
    const std::string expected = "=======GameStopWatch=======\n" + GameStopwatch::DumpInfo("b") +
                                 "\n" + GameStopwatch::DumpInfo("a") +
                                 "\n=======GameStopWatch=======\n";
    EXPECT_EQ(GameStopwatch::DumpAllInfo(), expected);

    GameStopwatch::Clear();
    EXPECT_EQ(GameStopwatch::DumpAllInfo(),
              "=======GameStopWatch=======\n=======GameStopWatch=======\n");
    EXPECT_EQ(GameStopwatch::DumpInfo("a"), "暂无[a]计时器记录");
}

}  // namespace
