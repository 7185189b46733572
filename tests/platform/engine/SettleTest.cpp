// The settling registry: waits for busy sources, gives up at the bound with one warning,
// holds results and passed work back for the next frame.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Settle.h"
#include "tests/support/LogCapture.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

class SettleTest : public ::testing::Test {
  protected:
    void SetUp() override { Settle::Enable(50ms, 200ms); }
    void TearDown() override { Settle::Disable(); }
};

TEST_F(SettleTest, AdvanceWaitsForWorkThatEndsOnAnotherThread) {
    auto counter = Settle::Counter("test work");
    counter->Begin();
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        ended = true;
        counter->End();
    });
    Tessel::testing::LogCapture log;
    Settle::Advance();
    EXPECT_TRUE(ended.load());
    worker.join();
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(SettleTest, BoundRunsOutWithOneWarningAndTheSourceIsNotWaitedForAgain) {
    auto stuck = Settle::Counter("stuck work");
    stuck->Begin();
    Tessel::testing::LogCapture log;
    Settle::Advance();
    Settle::Advance();
    EXPECT_EQ(log.messages(), (std::vector<std::string>{
                                  "settling: still busy after 200 ms, going on without waiting "
                                  "for: stuck work"}));
    EXPECT_TRUE(Settle::BusyNames().empty());
    // A new source is waited for again.
    auto fresh = Settle::Counter("fresh work");
    fresh->Begin();
    EXPECT_EQ(Settle::BusyNames(), (std::vector<std::string>{"fresh work"}));
    fresh->End();
    stuck->End();
}

// A recording paced in real time waits for no outside work, but still for local work,
// so a decompression's result lands in the frame a replay sees it in.
TEST_F(SettleTest, WithoutABoundOnlyLocalWorkIsWaitedFor) {
    Settle::Enable(50ms, 0ms, 5s);
    auto outside = Settle::Counter("outside work");
    auto local = Settle::Counter("local work", true);
    outside->Begin();
    local->Begin();
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        std::this_thread::sleep_for(20ms);
        ended = true;
        local->End();
    });
    Tessel::testing::LogCapture log;
    Settle::Advance();
    EXPECT_TRUE(ended.load()) << "the local work was waited for";
    worker.join();
    EXPECT_EQ(Settle::BusyNames(), (std::vector<std::string>{"outside work"}))
        << "the outside work was neither waited for nor given up";
    EXPECT_TRUE(log.messages().empty());
    outside->End();
}

TEST_F(SettleTest, ResultsAndPassedWorkOfARunningFrameWaitForTheNextFrame) {
    Settle::Advance();
    const std::uint64_t stamp = Settle::Stamp();
    int passed = 0;
    Settle::Pass([&] { ++passed; });
    EXPECT_FALSE(Settle::Visible(stamp));
    EXPECT_EQ(passed, 0);
    Settle::Advance();
    EXPECT_TRUE(Settle::Visible(stamp));
    EXPECT_EQ(passed, 1);
    EXPECT_TRUE(Settle::Visible(0));  // done at once

    Settle::Disable();
    Settle::Pass([&] { ++passed; });
    EXPECT_EQ(passed, 2);
    EXPECT_TRUE(Settle::Visible(Settle::Stamp()));
}

TEST_F(SettleTest, EndedSourcesLeaveTheRegistry) {
    {
        auto gone = Settle::Counter("gone");
        gone->Begin();
    }
    EXPECT_TRUE(Settle::BusyNames().empty());
}

}  // namespace
}  // namespace engine
