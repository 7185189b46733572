// Listener proxies on a real Java VM: callbacks on the threads an SDK answers on, native
// threads attached and detached, listeners released with their Java proxies, and a
// closed bridge.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/java/JavaClass.h"
#include "platform/java/jni/JniBridge.h"
#include "platform/java/jni/JniListeners.h"
#include "tests/platform/java/jni/JvmFixture.h"
#include "tests/platform/java/jni/TestSink.h"

namespace java::jni::testing {
namespace {

using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::StartsWith;

void CallThreads(const std::string& method, const std::vector<Value>& args) {
    JavaClass::ForName("tessel.test.Threads").CallStatic(method, args);
}
bool AskThreads(const std::string& method, const std::vector<Value>& args) {
    return JavaClass::ForName("tessel.test.Threads").CallStaticBoolean(method, args);
}

std::vector<std::int32_t> UpTo(int count) {
    std::vector<std::int32_t> numbers(static_cast<std::size_t>(count));
    std::iota(numbers.begin(), numbers.end(), 0);
    return numbers;
}

TEST(JniListenerThreadTest, CallbacksFromJavaThreadsArriveInOrder) {
    struct Case {
        const char* method;
        const char* threadName;
    };
    const Case cases[] = {
        {"countOnNewThread", "sdk-worker"},
        {"countOnPool", "ForkJoinPool.commonPool-worker-"},
    };
    for (const Case& c : cases) {
        auto counter = std::make_shared<Counter>();
        CallThreads(c.method, {std::int32_t{200}, counter});
        EXPECT_EQ(counter->WaitFor(200), UpTo(200)) << c.method;
        EXPECT_THAT(counter->threads(), Each(StartsWith(c.threadName))) << c.method;
    }
}

TEST(JniListenerThreadTest, NativeThreadsAreAttachedAndDetachedWhenTheyEnd) {
    constexpr int kThreads = 4;
    std::vector<std::shared_ptr<Counter>> counters;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        counters.push_back(std::make_shared<Counter>());
        // The class lookup and the callback happen on a thread the VM did not start.
        threads.emplace_back([counter = counters.back()] {
            for (int round = 0; round < 50; ++round)
                CallThreads("countHere", {std::int32_t{2}, counter});
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& counter : counters) {
        EXPECT_EQ(counter->WaitFor(100).size(), 100u);
        EXPECT_THAT(counter->threads(), Each(std::string("tessel-native")));
    }
    EXPECT_TRUE(AskThreads("noLiveThreadNamed", {std::string("tessel-native")}))
        << "a thread that ended is still attached to the VM";
}

TEST(JniListenerLifetimeTest, AListenerIsReleasedWithItsJavaProxy) {
    const std::size_t before = LiveListenerCount();
    std::weak_ptr<Counter> released;
    {
        auto counter = std::make_shared<Counter>();
        released = counter;
        for (int i = 0; i < 100; ++i)
            CallThreads("countHere", {std::int32_t{1}, counter});
        EXPECT_EQ(counter->WaitFor(100).size(), 100u);
    }
    // The Java proxies hold the listener until the VM collects them.
    for (int attempt = 0; attempt < 200 && LiveListenerCount() > before; ++attempt) {
        CallThreads("collectGarbage", {});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_LE(LiveListenerCount(), before);
    EXPECT_TRUE(released.expired());
}

TEST(JniBridgeCloseTest, AClosedBridgeDropsLateCallbacksAndFindsNoClasses) {
    auto counter = std::make_shared<Counter>();
    // Calls back a hundred times on a Java thread while the bridge closes.
    CallThreads("countOnNewThread", {std::int32_t{100'000}, counter});
    JniBridge::Close();
    const std::size_t afterClose = counter->WaitFor(0).size();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(counter->WaitFor(0).size(), afterClose) << "a callback arrived after Close";
    EXPECT_EQ(LiveListenerCount(), 0u);
    try {
        JavaClass::ForName("tessel.test.Threads");
        ADD_FAILURE() << "a closed bridge found a class";
    } catch (const JavaException& error) {
        EXPECT_THAT(error.what(), HasSubstr("ClassNotFoundException: tessel.test.Threads"));
    }

    JniBridge::Install();
    auto again = std::make_shared<Counter>();
    CallThreads("countHere", {std::int32_t{3}, again});
    EXPECT_EQ(again->WaitFor(3), UpTo(3));
}

}  // namespace
}  // namespace java::jni::testing
