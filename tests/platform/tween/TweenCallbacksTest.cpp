// A tween's start and step callbacks: when they run, and a start callback that kills
// its own tween.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tween/Tweens.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

namespace tween = engine::tween;
using ::testing::ElementsAre;

class TweenCallbacksTest : public enginetest::EngineTest {
  protected:
    std::shared_ptr<tween::Tween> Value(float& value, float duration = 1.f) {
        return tween::To([&value] { return value; }, [&value](float v) { value = v; }, 1.f,
                         duration);
    }
    std::vector<std::string> events_;
    engine::Callback<void()> Note(const char* what) {
        return engine::Callback<void()>([this, what] { events_.push_back(what); });
    }
};

TEST_F(TweenCallbacksTest, StartRunsAfterTheDelayAndStepsOncePerFrameWithLoopsDone) {
    float value = 0.f;
    auto running = Value(value);
    running->SetDelay(0.5f).SetLoops(3).OnStart(Note("start")).OnStepComplete(Note("step"));
    running->OnComplete(Note("complete"));
    struct Frame {
        float seconds;
        std::vector<std::string> expected;  // all events so far
    } frames[] = {
        {0.f, {}},                                      // the tween joins in this frame
        {0.4f, {}},                                     // still in its delay
        {0.2f, {"start"}},                              // 0.1 s into the first loop
        {1.f, {"start", "step"}},                       // into the second loop
        {2.5f, {"start", "step", "step", "complete"}},  // past two loops at once: one step
    };
    for (const Frame& frame : frames) {
        Tick(1, frame.seconds);
        EXPECT_EQ(events_, frame.expected) << "after " << frame.seconds;
    }
    Tick(1, 1.f);
    EXPECT_EQ(events_.size(), 4u);  // nothing after the end
}

TEST_F(TweenCallbacksTest, AStartCallbackMayKillItsTween) {
    float value = 0.f;
    auto running = Value(value);
    running->OnStart(engine::Callback<void()>([&running] { running->Kill(); }))
        .OnComplete(Note("complete"));
    Tick(1, 0.f);
    Tick(1, 0.5f);
    EXPECT_FALSE(running->isActive());
    EXPECT_EQ(value, 0.f);  // killed before anything moved
    EXPECT_TRUE(events_.empty());
}

}  // namespace
