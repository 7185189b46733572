#include "core/MainThreadRun.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/script/Errors.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

class MainThreadRunTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        run = engine::SceneObject::Create("launcher")->AddComponent<MainThreadRun>();
    }

    MainThreadRun* run = nullptr;
    std::vector<std::string> events;
};

TEST_F(MainThreadRunTest, IsTheRegisteredInstance) {
    EXPECT_EQ(MainThreadRun::Instance(), run);
}

TEST_F(MainThreadRunTest, PlainWorkQueuedDuringThePlainDrainRunsInTheSameFrame) {
    run->RunOnMainThread([this] {
        events.push_back("outer");
        run->RunOnMainThread([this] { events.push_back("inner"); });
    });
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"outer", "inner"}));
}

TEST_F(MainThreadRunTest, PlainWorkQueuedDuringTheArgumentDrainWaitsForTheNextFrame) {
    run->RunOnMainThread(
        [this](const std::any&) {
            events.push_back("with para");
            run->RunOnMainThread([this] { events.push_back("late plain"); });
            run->RunOnMainThread([this](const std::any&) { events.push_back("same frame"); },
                                 std::any());
        },
        std::any());
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"with para", "same frame"}));
    Frame();
    EXPECT_EQ(events.back(), "late plain");
}

TEST_F(MainThreadRunTest, WorkFromAWorkerRunsPlainFirstWhateverTheQueuingOrder) {
    for (bool plainFirst : {true, false}) {
        events.clear();
        std::thread worker([&] {
            auto queuePlain = [&] { run->RunOnMainThread([&] { events.push_back("plain"); }); };
            auto queueWithPara = [&] {
                run->RunOnMainThread(
                    [&](const std::any& para) {
                        events.push_back("para " + std::any_cast<std::string>(para));
                    },
                    std::string("x"));
            };
            if (plainFirst) {
                queuePlain();
                queueWithPara();
            } else {
                queueWithPara();
                queuePlain();
            }
        });
        worker.join();
        EXPECT_TRUE(events.empty());
        Frame();
        EXPECT_EQ(events, (std::vector<std::string>{"plain", "para x"})) << plainFirst;
    }
}

TEST_F(MainThreadRunTest, EveryItemFromConcurrentProducersRunsOnceInEachProducersOrder) {
    constexpr int kProducers = 4;
    constexpr int kItems = 2000;
    std::vector<std::vector<int>> seen(kProducers);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kItems; ++i) {
                if (i % 2 == 0)
                    run->RunOnMainThread([&seen, p, i] { seen[p].push_back(i); });
                else
                    run->RunOnMainThread(
                        [&seen, p](const std::any& para) {
                            seen[p].push_back(std::any_cast<int>(para));
                        },
                        i);
            }
        });
    // Drain while the producers are still queuing.
    auto total = [&] {
        std::size_t count = 0;
        for (const auto& items : seen)
            count += items.size();
        return count;
    };
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (total() < std::size_t{kProducers * kItems} && std::chrono::steady_clock::now() < giveUp)
        Frame();
    for (auto& producer : producers)
        producer.join();
    Frame();
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kItems));
        // Plain items keep their order among themselves, as do items with an argument.
        for (int parity : {0, 1}) {
            int last = -1;
            for (int value : seen[p])
                if (value % 2 == parity) {
                    EXPECT_GT(value, last);
                    last = value;
                }
        }
    }
}

// A failing callable is logged with its name, the error's kind in words, its message and
// the Lua traceback it carries (no C++ class names, no native frames); the drain goes on.
TEST_F(MainThreadRunTest, AFailingCallableIsLoggedWithItsNameAndTheDrainGoesOn) {
    LogCapture capture;
    run->RunOnMainThread(
        MainThreadRun::Action([] { throw std::runtime_error("plain failed"); }, "Quest.Load"));
    run->RunOnMainThread(MainThreadRun::Action());  // an empty callable is skipped
    run->RunOnMainThread(MainThreadRun::Action(
        [] {
            throw script::LuaException("quest.lua:9: no quest",
                                       "stack traceback:\n\tquest.lua:9: in function 'Load'");
        },
        "<lua function>"));
    run->RunOnMainThread([this] { events.push_back("after plain"); });
    run->RunOnMainThread(
        MainThreadRun::ActionWithPara(
            [](const std::any&) { throw std::invalid_argument("para failed"); }, "Quest.Apply"),
        std::any(1));
    run->RunOnMainThread([this](const std::any&) { events.push_back("after para"); }, std::any());
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"after plain", "after para"}));
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    const std::string expected[] = {
        "RunOnMainThread Quest.Load: runtime error: plain failed",
        "RunOnMainThread <lua function>: script error: quest.lua:9: no quest\n"
        "stack traceback:\n\tquest.lua:9: in function 'Load'",
        "RunOnMainThread Quest.Apply: invalid argument: para failed",
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i].severity, engine::LogSeverity::Error);
        EXPECT_EQ(entries[i].message, expected[i]);
    }
}

TEST_F(MainThreadRunTest, WaitFramesAndExecuteRunsAtOnceForZeroAndAtTheSecondFrameEndForTwo) {
    engine::Engine::Get().SetRenderHook(
        [this] { events.push_back("render " + std::to_string(engine::Time::frameCount())); });
    for (int count : {0, -3}) {
        bool ran = false;
        run->WaitFramesAndExecute(count, [&] { ran = true; });
        EXPECT_TRUE(ran) << count;
    }
    run->WaitFramesAndExecute(2, [this] { events.push_back("two frames"); });
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"render 0", "render 1", "two frames", "render 2"}));
}

TEST_F(MainThreadRunTest, WaitOneFrameRunsAfterTheRenderOfTheCurrentFrame) {
    engine::Engine::Get().SetRenderHook([this] { events.push_back("render"); });
    run->RunOnMainThread(
        [this] { run->WaitOneFrame([this] { events.push_back("end of frame"); }); });
    Frame();
    EXPECT_EQ(events, (std::vector<std::string>{"render", "end of frame"}));
}

TEST_F(MainThreadRunTest, WaitAndExecuteWaitsScaledGameSeconds) {
    int ranOnFrame = -1;
    engine::Time::SetTimeScale(0.5f);
    run->WaitAndExecute(0.25f, [&] { ranOnFrame = engine::Time::frameCount(); });
    for (int i = 0; i < 8; ++i)
        Frame(0.125f);
    // 0.0625 s of game time per frame: 0.25 s have passed in the fourth frame (count 3).
    EXPECT_EQ(ranOnFrame, 3);
}

TEST_F(MainThreadRunTest, DelayedRunsEndWithTheComponent) {
    bool ran = false;
    auto handle = run->WaitFramesAndExecute(1, [&] { ran = true; });
    EXPECT_TRUE(handle.running());
    engine::Engine::DestroyImmediate(run);
    Frame();
    EXPECT_FALSE(ran);
    EXPECT_FALSE(handle.running());
}

}  // namespace
}  // namespace Tessel::testing
