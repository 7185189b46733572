#include "platform/engine/Log.h"

#include <gtest/gtest.h>

#include <atomic>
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

}  // namespace
