#include "platform/engine/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Captured {
    std::string message;
    std::string stack;
    engine::LogSeverity severity;
};

TEST(Log, HandlerSeesMessageTraceAndSeverityUntilItLeaves) {
    std::vector<Captured> seen;
    engine::Log::Handler handler(
        [&](const std::string& m, const std::string& s, engine::LogSeverity sev) {
            seen.push_back({m, s, sev});
        });
    engine::Log::Subscribe(handler);
    engine::Log::Subscribe(handler);  // an equal handler is not added twice
    engine::Log::Exception("boom", "at frame 1");
    engine::Log::Unsubscribe(handler);
    engine::Log::Info("after leaving");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, "boom");
    EXPECT_EQ(seen[0].stack, "at frame 1");
    EXPECT_EQ(seen[0].severity, engine::LogSeverity::Exception);
}

TEST(Log, HandlerMayLogAgainWithoutDeadlock) {
    int calls = 0;
    engine::Log::Handler handler(
        [&](const std::string&, const std::string&, engine::LogSeverity sev) {
            ++calls;
            if (sev == engine::LogSeverity::Error)
                engine::Log::Info("echo");
        });
    engine::Log::Subscribe(handler);
    engine::Log::Error("first");
    engine::Log::Unsubscribe(handler);
    EXPECT_EQ(calls, 2);
}

TEST(Log, ManyThreadsLogConcurrently) {
    std::atomic<int> calls{0};
    engine::Log::Handler handler(
        [&](const std::string&, const std::string&, engine::LogSeverity) { ++calls; });
    engine::Log::Subscribe(handler);
    engine::Log::SetStderrEnabled(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 250; ++i)
                engine::Log::Warning("w");
        });
    for (auto& thread : threads)
        thread.join();
    engine::Log::SetStderrEnabled(true);
    engine::Log::Unsubscribe(handler);
    EXPECT_EQ(calls.load(), 1000);
}

// A handler of an owner that another thread is logging through: Unsubscribe must not
// return while that call runs, so that the owner can be freed right after it.
TEST(Log, UnsubscribeWaitsForACallRunningOnAnotherThread) {
    engine::Log::SetStderrEnabled(false);
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> callsAfterLeaving{0};
    std::atomic<bool> left{false};
    engine::Log::Handler handler([&](const std::string&, const std::string&, engine::LogSeverity) {
        if (left)
            ++callsAfterLeaving;
        if (entered.exchange(true))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    });
    engine::Log::Subscribe(handler);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop)
            engine::Log::Info("from the worker");
    });
    while (!entered)
        std::this_thread::yield();
    engine::Log::Unsubscribe(handler);
    left = true;
    EXPECT_TRUE(finished);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop = true;
    worker.join();
    engine::Log::SetStderrEnabled(true);
    EXPECT_EQ(callsAfterLeaving, 0);
}

// Owners on the heap, freed right after they unsubscribe while workers keep logging
// (ASan reports a call on a freed owner).
TEST(Log, OwnersFreedAfterUnsubscribingAreNeverCalled) {
    struct Owner {
        std::atomic<int> calls{0};
        void Handle(const std::string&, const std::string&, engine::LogSeverity) { ++calls; }
    };
    engine::Log::SetStderrEnabled(false);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            while (!stop)
                engine::Log::Warning("w");
        });
    for (int i = 0; i < 300; ++i) {
        auto owner = std::make_unique<Owner>();
        auto handler = engine::Log::Handler::Member(owner.get(), &Owner::Handle);
        engine::Log::Subscribe(handler);
        while (owner->calls == 0)
            std::this_thread::yield();
        engine::Log::Unsubscribe(handler);
    }
    stop = true;
    for (auto& worker : workers)
        worker.join();
    engine::Log::SetStderrEnabled(true);
}

TEST(Log, AHandlerMayUnsubscribeItselfWhileItRuns) {
    int calls = 0;
    engine::Log::Handler handler;
    handler =
        engine::Log::Handler([&](const std::string&, const std::string&, engine::LogSeverity) {
            ++calls;
            engine::Log::Unsubscribe(handler);
        });
    engine::Log::Subscribe(handler);
    engine::Log::Info("once");
    engine::Log::Info("twice");
    EXPECT_EQ(calls, 1);
}

}  // namespace
