/*
 * Checks named timers and cooldowns by arming tasks, running passes with exact frame lengths and
 * then reading handler counters, remaining times and task lists. Most tests drive a CSTimer held
 * in the fixture through RunPass, while the singleton and time-scale tests go through scene
 * objects and the engine. Within a pass, timers are advanced before cooldowns. Cancelled and
 * finished tasks stay in their lists until a following pass removes them, so arming the same name
 * again before that pass rescues the task.
 */
#include "bridge/CSTimer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

// The timer is a plain member and not a component on a scene object, so it advances only when a
// test runs a pass. That keeps the accumulated times exact.
class CSTimerTest : public EngineTest {
  protected:
    // A pass on a steady frame of `delta` seconds, scaled and unscaled alike.
    void Pass(float delta = 0.2f) { timer.RunPass(delta, delta); }

    // The counter is captured by reference and must live as long as a pass can still call the
    // handler. A test that has to add or remove the same handler again keeps the result in a
    // variable.
    OnTimerUpdate Count(int& calls) {
        return OnTimerUpdate([&calls] { ++calls; });
    }

    CSTimer timer;
    std::vector<std::string> events;
};

// Starts with no timer in the scene, so the first call has to create the object. The second call
// must find that one again and not create another.
TEST_F(CSTimerTest, InstanceCreatesOneSurvivingObjectNamedAfterTheType) {
    CSTimer* instance = CSTimer::Instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->sceneObject().name(), "CSTimer");
    EXPECT_TRUE(instance->sceneObject().survivesSceneLoad());
    EXPECT_EQ(CSTimer::Instance(), instance);
}

// Both components exist before the first Instance call, so the lookup meets a duplicate and has to
// choose. The whole object of the loser is destroyed, not just its component.
TEST_F(CSTimerTest, InstanceKeepsTheFirstOneInTheSceneAndDestroysTheOthersObjects) {
    CSTimer* first = engine::SceneObject::Create("a")->AddComponent<CSTimer>();
    CSTimer* second = engine::SceneObject::Create("b")->AddComponent<CSTimer>();
    // The weak reference shows the destruction without touching the second component, whose
    // pointer dangles after the Instance call. No frame runs in between, so the destruction has to
    // be immediate.
    engine::Weak<engine::SceneObject> secondObject(&second->sceneObject());
    LogCapture capture;
    EXPECT_EQ(CSTimer::Instance(), first);
    EXPECT_FALSE(secondObject);
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].severity, engine::LogSeverity::Warning);
    EXPECT_EQ(entries[0].message,
              "There is more than one instance of Singleton of type \"Tessel.CSTimer\". Keeping "
              "the first. Destroying the others.");
}

// The result travels in the exit code, because expectations that fail in the child process would
// not reach the parent. The first case quits before any instance was made.
TEST_F(CSTimerTest, AfterQuitInstanceCreatesNothing) {
    // Quitting is process state, so each case runs in a child process.
    EXPECT_EXIT(
        {
            engine::Engine::Get().Quit();
            std::exit(CSTimer::Instance() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // An instance made before quitting is still handed out. Once it is destroyed, the next call
    // returns null and does not build a replacement.
    EXPECT_EXIT(
        {
            CSTimer* stored = CSTimer::Instance();
            engine::Engine::Get().Quit();
            const bool keptStored = CSTimer::Instance() == stored;
            engine::Engine::DestroyImmediate(&stored->sceneObject());
            std::exit(keptStored && CSTimer::Instance() == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Passes of 0.2 accumulate 0.2, 0.4 and 0.6, so the interval of 0.5 is first reached on frame 3.
// The count then restarts from zero. Carrying the extra 0.1 over would let the second call come as
// early as frame 5 and break the even 3, 6, 9.
TEST_F(CSTimerTest, ATimerFiresWhenItsIntervalHasAccumulatedAndDropsTheOvershoot) {
    int calls = 0;
    timer.SetupTimer("tick", Count(calls), 0.5f, true);
    std::vector<int> firedOn;
    for (int frame = 1; frame <= 9; ++frame) {
        const int before = calls;
        Pass(0.2f);
        if (calls > before)
            firedOn.push_back(frame);
    }
    EXPECT_EQ(firedOn, (std::vector<int>{3, 6, 9}));
}

// Any accumulated time reaches an interval of zero, yet the handler runs once per pass and does
// not loop within it.
TEST_F(CSTimerTest, AnIntervalOfZeroFiresEveryFrame) {
    int calls = 0;
    timer.SetupTimer("every", Count(calls), 0.f, true);
    for (int i = 0; i < 4; ++i)
        Pass(0.01f);
    EXPECT_EQ(calls, 4);
}

// Rejecting an empty name also skips the finish handler, unlike a cooldown without time, which
// calls it at once.
TEST_F(CSTimerTest, EmptyNamesMakeNoTask) {
    int calls = 0;
    EXPECT_EQ(timer.SetupTimer("", Count(calls), 0.1f, true), nullptr);
    EXPECT_EQ(timer.SetupCoolDown("", 1.f, {}, Count(calls), 0.1f, true), nullptr);
    EXPECT_TRUE(timer.TimerTasks().empty());
    EXPECT_TRUE(timer.CdTasks().empty());
    EXPECT_EQ(calls, 0);
}

// A total of zero or less calls the finish handler inside SetupCoolDown itself, before any pass,
// and stores no task, so null comes back.
TEST_F(CSTimerTest, ACooldownWithoutTimeFinishesAtOnceAndLeavesAnExistingOneAlone) {
    int finished = 0;
    EXPECT_EQ(timer.SetupCoolDown("cd", 0.f, {}, Count(finished), 0.1f, true), nullptr);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(timer.IsCdExist("cd"));

    auto running = timer.SetupCoolDown("cd", 2.f, {}, {}, 0.1f, true);
    // The name is in use here. The new request still finishes at once, but the running task keeps
    // its 2 seconds and its identity.
    EXPECT_EQ(timer.SetupCoolDown("cd", -1.f, {}, Count(finished), 0.1f, true), nullptr);
    EXPECT_EQ(finished, 2);
    EXPECT_FLOAT_EQ(timer.GetRemainTime("cd"), 2.f);
    EXPECT_EQ(timer.GetCdTask("cd"), running);
}

// Four passes of 0.25 reach the report interval at 0.5 and again at 1.0, where the cooldown also
// ends. The last pass meets both conditions, yet zero is reported once, and it comes before the
// finish.
TEST_F(CSTimerTest, ACooldownReportsAtItsIntervalThenZeroOnceThenFinishes) {
    std::vector<float> remaining;
    int finished = 0;
    timer.SetupCoolDown("cd", 1.f, OnCdUpdate([&](float remain) { remaining.push_back(remain); }),
                        OnCdFinish([&] {
                            ++finished;
                            remaining.push_back(-1.f);  // marks where the finish came
                        }),
                        0.5f, true);
    // Multiples of 0.25 are exact in binary floating point, so the remaining times can be compared
    // below without a tolerance.
    for (int i = 0; i < 4; ++i)
        Pass(0.25f);
    EXPECT_EQ(remaining, (std::vector<float>{0.5f, 0.f, -1.f}));
    EXPECT_EQ(finished, 1);

    // Finished but not yet removed: still found, with no time left.
    EXPECT_TRUE(timer.IsCdExist("cd"));
    EXPECT_FALSE(timer.GetCdTask("cd")->isValid());
    EXPECT_EQ(timer.GetRemainTime("cd"), 0.f);
    // This pass only removes the finished task. The finish handler must not run a second time.
    Pass(0.25f);
    EXPECT_FALSE(timer.IsCdExist("cd"));
    EXPECT_EQ(finished, 1);
}

// When the handler runs, the finished task is still in the list under the same name. Setting it up
// again must revive it, and the cleanup of finished tasks must not take it away. Each run needs
// two passes of 0.25, so three runs and the final removal fit into ten passes.
TEST_F(CSTimerTest, ACooldownReArmedFromItsOwnFinishHandlerRunsAgain) {
    int finished = 0;
    // Declared before it is assigned, so the closure can capture it by reference and pass the
    // complete handler on when it re-arms.
    OnCdFinish again;
    again = OnCdFinish([&] {
        if (++finished < 3)
            timer.SetupCoolDown("loop", 0.5f, {}, again, 0.1f, true);
    });
    timer.SetupCoolDown("loop", 0.5f, {}, again, 0.1f, true);
    for (int i = 0; i < 10; ++i)
        Pass(0.25f);
    EXPECT_EQ(finished, 3);
    EXPECT_FALSE(timer.IsCdExist("loop"));
}

// Needs the engine's own frames, because scaled and unscaled time have to differ here. Four frames
// of 0.125 take 0.5 from the unscaled cooldown and nothing from the scaled one.
TEST_F(CSTimerTest, CooldownsOnUnscaledTimeKeepCountingAtTimeScaleZero) {
    // With a component already in the scene, Instance returns it and has nothing to create.
    engine::SceneObject::Create("timers")->AddComponent<CSTimer>();
    CSTimer* frames = CSTimer::Instance();
    frames->SetupCoolDown("real", 1.f, {}, {}, 0.1f, false);
    frames->SetupCoolDown("game", 1.f, {}, {}, 0.1f, true);
    engine::Time::SetTimeScale(0.f);
    for (int i = 0; i < 4; ++i)
        Frame(0.125f);
    EXPECT_FLOAT_EQ(frames->GetRemainTime("real"), 0.5f);
    EXPECT_FLOAT_EQ(frames->GetRemainTime("game"), 1.f);
}

// A second setup under the same name returns the same task object, so anyone holding it sees the
// new values. The steps before it leave time on the task, pause it and cancel it, so each of these
// states has to be reset.
TEST_F(CSTimerTest, SettingUpANameAgainReArmsTheOneTaskWithTheNewValues) {
    int first = 0, second = 0;
    auto task = timer.SetupTimer("t", Count(first), 0.1f, true);
    Pass(0.05f);
    timer.PauseTimer("t");
    task->Cancel();
    EXPECT_EQ(timer.SetupTimer("t", Count(second), 0.3f, false), task);
    EXPECT_EQ(timer.TimerTasks().size(), 1u);
    EXPECT_EQ(task->updateFrequence(), 0.3f);
    EXPECT_FALSE(task->timeScale());
    EXPECT_FALSE(task->isPause());
    EXPECT_TRUE(task->isValid());
    EXPECT_EQ(task->cumulativeTime(), 0.f);
    // Scaled time is zero in this pass, so the call proves that the task now follows unscaled
    // time. The handler from the first setup must be gone.
    timer.RunPass(0.f, 0.3f);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    auto cd = timer.SetupCoolDown("c", 1.f, {}, {}, 0.1f, true);
    Pass(0.5f);
    // Half of the first second is used up by now. Arming again starts from the full new total of 3
    // and not from what was left.
    EXPECT_EQ(timer.SetupCoolDown("c", 3.f, {}, {}, 0.2f, true), cd);
    EXPECT_EQ(timer.CdTasks().size(), 1u);
    EXPECT_EQ(cd->totalTime, 3.f);
    EXPECT_EQ(cd->remainTime(), 3.f);
}

// Cancelling only marks a task, and the next pass removes it. All three tasks share one counter,
// so a total of 1 means that only the re-armed timer ran and that the cancelled cooldown did not
// report a finish.
TEST_F(CSTimerTest, CancelRemovesOnTheNextPassWithoutACallUnlessSetUpAgainFirst) {
    int calls = 0;
    timer.SetupTimer("kept", Count(calls), 0.f, true);
    timer.SetupTimer("gone", Count(calls), 0.f, true);
    timer.SetupCoolDown("cd", 1.f, {}, Count(calls), 0.f, true);
    timer.CancelTimer("kept");
    timer.CancelTimer("gone");
    timer.CancelCd("cd");
    timer.SetupTimer("kept", Count(calls), 0.f, true);
    Pass();
    EXPECT_TRUE(timer.IsTimerExist("kept"));
    EXPECT_FALSE(timer.IsTimerExist("gone"));
    EXPECT_FALSE(timer.IsCdExist("cd"));
    EXPECT_EQ(calls, 1);
}

// Adding a handler that is already in the list moves it and does not duplicate it, so one pass
// gives one call. After the removal the timer still runs, but with nobody to call.
TEST_F(CSTimerTest, HandlerListsHoldEachHandlerOnce) {
    int calls = 0;
    const OnTimerUpdate handler = Count(calls);
    timer.SetupTimer("t", handler, 0.f, true);
    timer.AddTimerUpdateHandler("t", handler);
    Pass();
    EXPECT_EQ(calls, 1);
    timer.RemoveTimerUpdateHandler("t", handler);
    Pass();
    EXPECT_EQ(calls, 1);

    std::vector<std::string> order;
    const OnCdFinish a([&] { order.push_back("a"); });
    const OnCdFinish b([&] { order.push_back("b"); });
    timer.SetupCoolDown("cd", 0.1f, {}, a, 0.1f, true);
    timer.AddCdFinishHandler("cd", b);
    timer.AddCdFinishHandler("cd", a);  // moves a to the end
    // The default pass of 0.2 exceeds the total of 0.1, so the cooldown finishes here and calls
    // its handlers in list order.
    Pass();
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a"}));
}

// A call goes to the handlers that were listed when it began. The first handler removes both
// itself and the second, and the second still runs. The timer's handler comes first in the result
// although the cooldown was set up earlier, because timers go first in a pass.
TEST_F(CSTimerTest, AHandlerChangingItsListDoesNotChangeWhoTheCurrentCallReaches) {
    std::vector<std::string> order;
    OnCdFinish first, second;
    first = OnCdFinish([&] {
        order.push_back("first");
        timer.RemoveCdFinishHandler("cd", first);
        timer.RemoveCdFinishHandler("cd", second);
    });
    second = OnCdFinish([&] { order.push_back("second"); });
    timer.SetupCoolDown("cd", 0.1f, {}, first, 0.1f, true);
    timer.AddCdFinishHandler("cd", second);
    // A lone handler that removes itself while it runs.
    OnTimerUpdate lone;
    lone = OnTimerUpdate([&] {
        order.push_back("lone");
        timer.RemoveTimerUpdateHandler("t", lone);
    });
    timer.SetupTimer("t", lone, 0.f, true);
    Pass();
    Pass();
    EXPECT_EQ(order, (std::vector<std::string>{"lone", "first", "second"}));
}

// Lookups give false, zero or null, and adding a handler to an unknown name must not create a task
// as a side effect. The empty lists at the end check that.
TEST_F(CSTimerTest, OperationsOnUnknownNamesChangeNothing) {
    int calls = 0;
    EXPECT_FALSE(timer.PauseCd("none"));
    EXPECT_FALSE(timer.ResumeCd("none"));
    EXPECT_FALSE(timer.PauseTimer("none"));
    EXPECT_FALSE(timer.ResumeTimer("none"));
    EXPECT_EQ(timer.GetRemainTime("none"), 0.f);
    EXPECT_EQ(timer.GetCdTask("none"), nullptr);
    EXPECT_EQ(timer.GetTimerTask("none"), nullptr);
    timer.CancelCd("none");
    timer.CancelTimer("none");
    timer.AddTimerUpdateHandler("none", Count(calls));
    timer.AddCdFinishHandler("none", Count(calls));
    EXPECT_TRUE(timer.TimerTasks().empty());
    EXPECT_TRUE(timer.CdTasks().empty());
}

// Time that passes during a pause is lost, not caught up later. The paused pass of 0.5 would
// already have fired the interval of 0.3, but only the pass after resuming counts.
TEST_F(CSTimerTest, APausedTaskDoesNotAdvance) {
    int calls = 0;
    timer.SetupTimer("t", Count(calls), 0.3f, true);
    timer.SetupCoolDown("cd", 1.f, {}, {}, 0.1f, true);
    EXPECT_TRUE(timer.PauseTimer("t"));
    EXPECT_TRUE(timer.PauseCd("cd"));
    Pass(0.5f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(timer.GetRemainTime("cd"), 1.f);
    EXPECT_TRUE(timer.ResumeTimer("t"));
    EXPECT_TRUE(timer.ResumeCd("cd"));
    Pass(0.5f);
    EXPECT_EQ(calls, 1);
    EXPECT_FLOAT_EQ(timer.GetRemainTime("cd"), 0.5f);
}

// The child has an interval of zero, so it would fire in the first pass if that pass reached tasks
// added while it runs. In the second pass the parent arms the child again before the child's turn,
// and it still fires once.
TEST_F(CSTimerTest, ATaskAddedByAHandlerFirstAdvancesInTheNextPass) {
    int added = 0;
    timer.SetupTimer("parent",
                     OnTimerUpdate([&] { timer.SetupTimer("child", Count(added), 0.f, true); }),
                     0.f, true);
    Pass();
    EXPECT_TRUE(timer.IsTimerExist("child"));
    EXPECT_EQ(added, 0);
    Pass();
    EXPECT_EQ(added, 1);
}

// The exception leaves RunPass, so the timers after the failing one and all cooldowns miss that
// pass entirely.
TEST_F(CSTimerTest, AFailingHandlerEndsThePassAndItsTaskIsNotCalledTwiceForOneInterval) {
    int failures = 0, later = 0, cooldownUpdates = 0;
    // Set up and cancelled first, so the pass has already picked it for removal when the failing
    // timer behind it throws.
    timer.SetupTimer("cancelled", {}, 0.f, true);
    timer.CancelTimer("cancelled");
    timer.SetupTimer("failing", OnTimerUpdate([&] {
                         ++failures;
                         throw std::runtime_error("handler failed");
                     }),
                     0.5f, true);
    timer.SetupTimer("later", Count(later), 0.f, true);
    timer.SetupCoolDown("cd", 5.f, OnCdUpdate([&](float) { ++cooldownUpdates; }), {}, 0.f, true);

    EXPECT_THROW(Pass(0.5f), std::runtime_error);
    EXPECT_EQ(later, 0);
    EXPECT_EQ(cooldownUpdates, 0);
    EXPECT_FLOAT_EQ(timer.GetRemainTime("cd"), 5.f);

    // Re-armed before the next pass, the cancelled timer collected by the ended pass stays.
    timer.SetupTimer("cancelled", {}, 0.f, true);
    // With 0.25 the failing timer is short of its 0.5 again. A second failure here would mean that
    // its accumulated time had not been reset before the handler was called.
    Pass(0.25f);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(cooldownUpdates, 1);
    EXPECT_TRUE(timer.IsTimerExist("cancelled"));
}

// Dispose empties both lists while the pass is walking through them, so the pass must stop without
// touching the remaining tasks. The timer itself stays usable and takes new tasks afterwards.
TEST_F(CSTimerTest, DisposeFromAHandlerEndsThePass) {
    int later = 0;
    timer.SetupTimer("disposer", OnTimerUpdate([&] { timer.Dispose(); }), 0.f, true);
    timer.SetupTimer("later", Count(later), 0.f, true);
    timer.SetupCoolDown("cd", 1.f, {}, {}, 0.f, true);
    Pass();
    EXPECT_EQ(later, 0);
    EXPECT_TRUE(timer.TimerTasks().empty());
    EXPECT_TRUE(timer.CdTasks().empty());
    timer.SetupTimer("fresh", Count(later), 0.f, true);
    Pass();
    EXPECT_EQ(later, 1);
}

// Tasks removed from the middle leave the others running on their own state; a task
// held after its timer is gone keeps its last state.
TEST_F(CSTimerTest, RemovingTasksKeepsEveryOtherTaskOnItsOwnState) {
    int first = 0, third = 0;
    timer.SetupTimer("first", Count(first), 0.f, true);
    timer.SetupTimer("second", {}, 0.f, true);
    timer.SetupTimer("third", Count(third), 0.3f, true);
    timer.SetupCoolDown("a", 5.f, {}, {}, 1.f, true);
    timer.SetupCoolDown("b", 9.f, {}, {}, 1.f, true);
    // The first pass takes both tasks out of their lists, so the ones behind them move up. Each
    // must keep its own interval, accumulated time and remaining time through that move.
    timer.CancelTimer("second");
    timer.CancelCd("a");
    Pass();
    Pass();
    EXPECT_EQ(timer.TimerTasks().size(), 2u);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(third, 1);  // 0.2 + 0.2 reached its 0.3
    EXPECT_FLOAT_EQ(timer.GetRemainTime("b"), 8.6f);
    timer.PauseCd("b");
    Pass();
    EXPECT_FLOAT_EQ(timer.GetRemainTime("b"), 8.6f);

    // The shared pointer keeps the task alive after Dispose has emptied the list. Its remaining
    // time and its pause flag can still be read.
    std::shared_ptr<CdTask> kept = timer.GetCdTask("b");
    timer.Dispose();
    EXPECT_FLOAT_EQ(kept->remainTime(), 8.6f);
    EXPECT_TRUE(kept->isPause());
}

// A handler may replace or remove itself while it runs.
TEST_F(CSTimerTest, AHandlerMayReplaceOrRemoveItselfWhileItRuns) {
    // The running closure belongs to the handler that is being replaced or removed, so it has to
    // stay alive until it returns. The replacement is not called in the pass that installs it,
    // which leaves one call for the second pass.
    int replaced = 0, removed = 0;
    timer.SetupTimer(
        "replace", OnTimerUpdate([&] { timer.SetupTimer("replace", Count(replaced), 0.f, true); }),
        0.f, true);
    OnTimerUpdate removeSelf;
    removeSelf = OnTimerUpdate([&] {
        ++removed;
        timer.RemoveTimerUpdateHandler("remove", removeSelf);
    });
    timer.SetupTimer("remove", removeSelf, 0.f, true);
    Pass();
    Pass();
    EXPECT_EQ(replaced, 1);
    EXPECT_EQ(removed, 1);
}

}  // namespace
}  // namespace Tessel::testing
