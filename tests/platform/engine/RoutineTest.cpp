/*
 * Checks the engine's coroutine routines: where in a frame each kind of wait resumes, and how
 * routines nest, fail, stop and end with their component. The Host component and the routines
 * append to one shared list of events, and the tests compare that list with the expected order.
 * The fixture creates an object with a Host, ticks once to get past Start and clears the list.
 * After that a test starts routines, which run up to their first wait at once, and ticks the
 * engine to resume them.
 */
#include "platform/engine/Routine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::Component;
using engine::Engine;
using engine::Routine;
using engine::RoutineHandle;
using engine::SceneObject;
using testing::ElementsAre;

// At namespace scope so that coroutines and lambdas reach it without captures. It outlives each
// test, which is why SetUp clears it.
std::vector<std::string> events;

// Marks the frame boundaries of its callbacks in `events`.
class Host : public Component {
  protected:
    void Update() override { events.push_back("Update"); }
    void LateUpdate() override { events.push_back("LateUpdate"); }
    void FixedUpdate() override { events.push_back("FixedUpdate"); }
};

// Sets a flag when the routine frame holding it is destroyed.
struct FrameGuard {
    // Points at a local of the test, which must outlive the routine's frame.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

// The parameters are taken by value because they are copied into the coroutine frame. References
// to the caller's temporaries would dangle once the routine has suspended.
Routine Note(std::string before, std::string after, auto awaitable) {
    events.push_back(before);
    co_await awaitable;
    events.push_back(after);
}

class RoutineTest : public enginetest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        events.clear();
        object = SceneObject::Create("host");
        host = object->AddComponent<Host>();
        Tick(1, 0.f);  // past Start
        // Drops what the starting tick recorded, so a test sees only its own frames.
        events.clear();
    }
    SceneObject* object = nullptr;
    Host* host = nullptr;
};

TEST_F(RoutineTest, FirstStepRunsInsideStartRoutine) {
    // No tick follows, so "step" can only have been recorded before StartRoutine returned.
    RoutineHandle handle = host->StartRoutine(Note("step", "resumed", engine::NextFrame{}));
    EXPECT_THAT(events, ElementsAre("step"));
    EXPECT_TRUE(handle.running());
}

TEST_F(RoutineTest, EachWaitResumesAtItsPlaceInTheFrame) {
    // Puts rendering into the list, which shows that the end-of-frame wait resumes after it and
    // the other two before it.
    Engine::Get().SetRenderHook([] { events.push_back("render"); });
    struct Case {
        const char* name;
        // A factory, so that each coroutine is created only when its case's turn comes.
        std::function<Routine()> make;
        std::vector<std::string> firstFrame;
    } cases[] = {
        {"next frame",
         [] { return Note("start", "resumed", engine::NextFrame{}); },
         {"FixedUpdate", "Update", "resumed", "LateUpdate", "render"}},
        {"end of frame",
         [] { return Note("start", "resumed", engine::WaitForEndOfFrame{}); },
         {"FixedUpdate", "Update", "LateUpdate", "render", "resumed"}},
        {"fixed update",
         [] { return Note("start", "resumed", engine::WaitForFixedUpdate{}); },
         {"FixedUpdate", "resumed", "Update", "LateUpdate", "render"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        host->StartRoutine(c.make());
        // Drops "start", recorded inside StartRoutine, and leaves only the frame that follows.
        events.clear();
        Engine::Get().Tick(0.02f);  // exactly one fixed step
        EXPECT_EQ(events, c.firstFrame);
    }
}

TEST_F(RoutineTest, NextFrameStartedDuringAFrameWaitsForTheNextOne) {
    // Started during Update: the routine pass of this same frame must not resume it.
    class Starter : public Component {
      protected:
        void Update() override {
            // The routine is started in the first Update only; a second start would add another
            // "start" to the next frame's list.
            if (!started_)
                StartRoutine(Note("start", "resumed", engine::NextFrame{}));
            started_ = true;
        }
        bool started_ = false;
    };
    object->AddComponent<Starter>();
    Tick(1, 0.f);
    // "resumed" is missing here although the wait began before this frame's routine pass.
    EXPECT_THAT(events, ElementsAre("Update", "start", "LateUpdate"));
    events.clear();
    Tick(1, 0.f);
    EXPECT_THAT(events, ElementsAre("Update", "resumed", "LateUpdate"));
}

TEST_F(RoutineTest, EndOfFrameWaitInsideEndOfFramePassWaitsAFrame) {
    auto twice = []() -> Routine {
        co_await engine::WaitForEndOfFrame{};
        events.push_back("first");
        // Reached while the end-of-frame pass is running. If that pass picked it up again,
        // "second" would appear in the same frame as "first".
        co_await engine::WaitForEndOfFrame{};
        events.push_back("second");
    };
    host->StartRoutine(twice());
    Tick(1, 0.f);
    EXPECT_THAT(events, ElementsAre("Update", "LateUpdate", "first"));
    events.clear();
    Tick(1, 0.f);
    EXPECT_THAT(events, ElementsAre("Update", "LateUpdate", "second"));
}

TEST_F(RoutineTest, FixedUpdateWaitSkipsFramesWithoutAFixedStep) {
    host->StartRoutine(Note("start", "resumed", engine::WaitForFixedUpdate{}));
    events.clear();
    // Half a fixed step of 0.02 s: no FixedUpdate runs and the routine keeps waiting. The next
    // 0.01 s completes the step.
    Tick(1, 0.01f);
    EXPECT_THAT(events, ElementsAre("Update", "LateUpdate"));
    events.clear();
    Tick(1, 0.01f);
    EXPECT_THAT(events, ElementsAre("FixedUpdate", "resumed", "Update", "LateUpdate"));
}

TEST_F(RoutineTest, SecondsAreGameTimeScaledByTimeScale) {
    // Each tick lasts 0.1 s. At scale 0.5 a frame adds 0.05 s of game time, so one second takes 20
    // frames; at scale 2 it takes 5. A wait of zero seconds still costs one frame. With the scale
    // at 0 game time stands still, yet the unscaled wait of 0.5 s ends after 5 frames.
    struct Case {
        float timeScale;
        float seconds;
        bool unscaled;
        int framesOfTenthSecond;
    } cases[] = {
        {1.f, 1.f, false, 10}, {0.5f, 1.f, false, 20}, {2.f, 1.f, false, 5},
        {1.f, 0.f, false, 1},  {0.f, 0.5f, true, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeScale << " " << c.seconds << " " << c.unscaled);
        engine::Time::SetTimeScale(c.timeScale);
        bool done = false;
        // Values come in as parameters, not captures: captures live in the lambda object, which
        // may be gone when the coroutine resumes, while parameters are copied into its frame.
        auto wait = [](float seconds, bool unscaled, bool* done) -> Routine {
            if (unscaled)
                co_await engine::WaitForUnscaledSeconds{seconds};
            else
                co_await engine::WaitForSeconds{seconds};
            *done = true;
        };
        host->StartRoutine(wait(c.seconds, c.unscaled, &done));
        int frames = 0;
        // The bound makes a routine that never resumes fail the count below instead of hanging the
        // test.
        while (!done && frames < 100) {
            Tick(1, 0.1f);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesOfTenthSecond);
    }
}

TEST_F(RoutineTest, AsyncOperationDoneOnAnotherThreadResumesTheRoutine) {
    auto operation = std::make_shared<engine::FlagAsyncOperation>();
    int result = 0;
    // Stays -1 until the routine gets past its wait, which tells "not resumed" from a result of 0.
    int seen = -1;
    auto wait = [](std::shared_ptr<engine::AsyncOperation> op, int* result, int* seen) -> Routine {
        co_await engine::WaitUntilDone{op};
        *seen = *result;
    };
    host->StartRoutine(wait(operation, &result, &seen));
    Tick(3);
    EXPECT_EQ(seen, -1);
    std::thread worker([&] {
        // Written before MarkDone, so a routine that sees the operation done also finds the
        // result. The join below orders both before the next tick.
        result = 42;
        operation->MarkDone();
    });
    worker.join();
    EXPECT_FLOAT_EQ(operation->progress(), 1.f);
    Tick();
    EXPECT_EQ(seen, 42);

    // A null operation waits one frame.
    bool resumed = false;
    auto null = [](bool* resumed) -> Routine {
        co_await engine::WaitUntilDone{nullptr};
        *resumed = true;
    };
    host->StartRoutine(null(&resumed));
    EXPECT_FALSE(resumed);
    Tick();
    EXPECT_TRUE(resumed);
}

// With zero frames it never suspends and ends within the caller's step. With fail set it throws
// after its last wait, so the exception comes out of a resumed step unless frames is zero.
Routine Inner(int frames, bool fail) {
    events.push_back("inner start");
    for (int i = 0; i < frames; ++i)
        co_await engine::NextFrame{};
    if (fail)
        throw std::runtime_error("inner failed");
    events.push_back("inner end");
}

TEST_F(RoutineTest, NestedRoutineResumesItsCallerWhenItEnds) {
    auto outer = []() -> Routine {
        events.push_back("outer start");
        co_await Inner(2, false);
        events.push_back("outer after inner");
        co_await Inner(0, false);  // ends at once: no frame passes
        events.push_back("outer end");
    };
    RoutineHandle handle = host->StartRoutine(outer());
    EXPECT_THAT(events, ElementsAre("outer start", "inner start"));
    // Resumes Inner from its first wait and leaves it in its second, so the outer routine is still
    // running.
    Tick(1, 0.f);
    EXPECT_TRUE(handle.running());
    events.clear();
    Tick(1, 0.f);
    // One resume carries on through the end of the first Inner, the whole second Inner and the
    // rest of the caller, all between Update and LateUpdate.
    EXPECT_THAT(events, ElementsAre("Update", "inner end", "outer after inner", "inner start",
                                    "inner end", "outer end", "LateUpdate"));
    EXPECT_FALSE(handle.running());
}

TEST_F(RoutineTest, ExceptionOfNestedRoutineReachesCallerOrIsLogged) {
    auto catching = []() -> Routine {
        try {
            co_await Inner(1, true);
        } catch (const std::runtime_error& error) {
            events.push_back(std::string("caught ") + error.what());
        }
    };
    auto escaping = []() -> Routine {
        // Nothing catches here, so the exception ends this routine and goes to the log.
        co_await Inner(1, true);
        events.push_back("never");
    };
    host->StartRoutine(catching());
    RoutineHandle escaped = host->StartRoutine(escaping());
    // Drops the "inner start" of both routines.
    events.clear();
    Tick(1, 0.f);
    EXPECT_THAT(events, ElementsAre("Update", "caught inner failed", "LateUpdate"));
    EXPECT_FALSE(escaped.running());
    auto exceptions = LinesOf(engine::LogSeverity::Exception);
    // One entry for two throws: the exception caught by its caller is not logged.
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].message, "inner failed");
    EXPECT_THAT(exceptions[0].trace, testing::HasSubstr("routine"));
}

Routine Forever(bool* destroyed, int* steps) {
    // Lives in the coroutine frame. The loop has no exit, so the flag is set only when the frame
    // is destroyed from outside.
    FrameGuard guard{destroyed};
    for (;;) {
        ++*steps;
        co_await engine::NextFrame{};
    }
}

TEST_F(RoutineTest, StoppedRoutineNeverResumesAndItsFrameIsFreed) {
    bool destroyed = false;
    int steps = 0;
    RoutineHandle handle = host->StartRoutine(Forever(&destroyed, &steps));
    // Stopping through the copy must show in the original, as both stand for the same routine.
    RoutineHandle copy = handle;
    Tick(2);
    // One step inside StartRoutine and one in each of the two ticks.
    EXPECT_EQ(steps, 3);
    host->StopRoutine(copy);
    // Checked before any tick: StopRoutine itself frees the suspended frame.
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(handle.running());
    Tick(2);
    EXPECT_EQ(steps, 3);
    handle.Stop();  // stopping again is harmless
}

TEST_F(RoutineTest, RoutineMayStopItselfOrAnother) {
    bool otherDestroyed = false;
    int otherSteps = 0;
    RoutineHandle other = host->StartRoutine(Forever(&otherDestroyed, &otherSteps));
    // The routine needs its own handle, which exists only once StartRoutine returns. The shared
    // slot is filled after the start and read later.
    auto self = std::make_shared<RoutineHandle>();
    auto stopper = [](std::shared_ptr<RoutineHandle> self, RoutineHandle other) -> Routine {
        // This wait gives the test time to store the handle before it is used below.
        co_await engine::NextFrame{};
        other.Stop();
        // A running coroutine cannot be freed under itself, so the stop takes effect at its next
        // wait and the line after this one still runs.
        self->Stop();
        events.push_back("ran to the next wait");
        co_await engine::NextFrame{};
        events.push_back("never");
    };
    *self = host->StartRoutine(stopper(self, other));
    // The first tick runs the stopping step; the other two show that nothing resumes afterwards.
    Tick(3, 0.f);
    EXPECT_TRUE(otherDestroyed);
    EXPECT_FALSE(self->running());
    EXPECT_EQ(std::count(events.begin(), events.end(), "ran to the next wait"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "never"), 0);
}

TEST_F(RoutineTest, RoutinesEndWithTheirComponentOrItsObjectsDeactivation) {
    struct Case {
        const char* name;
        std::function<void(SceneObject*, Component*)> end;
        // One step means the routine ran only inside StartRoutine. Destroy acts at the end of the
        // frame, so the first tick still resumes the routine once more and makes it 2.
        int steps;
    } cases[] = {
        {"destroy component", [](SceneObject*, Component* c) { Engine::DestroyImmediate(c); }, 1},
        {"destroy object at end of frame", [](SceneObject* o, Component*) { Engine::Destroy(o); },
         2},
        {"deactivate object", [](SceneObject* o, Component*) { o->SetActive(false); }, 1},
        {"stop all", [](SceneObject*, Component* c) { c->StopAllRoutines(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new owner for each case, because ending the routine may destroy or deactivate the old
        // one.
        auto* owner = SceneObject::Create("owner");
        auto* component = owner->AddComponent<Host>();
        bool destroyed = false;
        int steps = 0;
        RoutineHandle handle = component->StartRoutine(Forever(&destroyed, &steps));
        c.end(owner, component);
        Tick(2, 0.f);
        EXPECT_TRUE(destroyed);
        // The component may be gone by now; the handle must still answer.
        EXPECT_FALSE(handle.running());
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(RoutineTest, ComponentMayDestroyItselfFromItsRoutine) {
    bool after = false;
    auto selfDestruct = [](Component* self, bool* after) -> Routine {
        co_await engine::NextFrame{};
        // Destroys the object and with it the component that owns this routine, so self must not
        // be used after this line.
        Engine::DestroyImmediate(&self->sceneObject());
        *after = true;  // this step still finishes; the routine ends at its next wait
        co_await engine::NextFrame{};
        *after = false;
    };
    // Turns false once the component is destroyed, which the fixture's raw host pointer cannot
    // show.
    engine::Weak<Host> weak(host);
    host->StartRoutine(selfDestruct(host, &after));
    Tick(3, 0.f);
    EXPECT_FALSE(weak);
    EXPECT_TRUE(after);
}

TEST_F(RoutineTest, StartOnInactiveObjectRunsNothing) {
    object->SetActive(false);
    RoutineHandle handle = host->StartRoutine(Note("start", "resumed", engine::NextFrame{}));
    // Not even the first step runs: the caller gets a handle that is not running, and one warning
    // is logged.
    EXPECT_FALSE(handle.running());
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(LinesOf(engine::LogSeverity::Warning).size(), 1u);
}

}  // namespace
