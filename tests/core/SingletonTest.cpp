/*
 * Tests lazy creation of a process-wide object through Instance(), under a race and after a failed
 * constructor. Each service type keeps its own static counter, so the number of constructor runs
 * can be checked apart from the pointers handed out.
 */
#include "core/Singleton.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

struct SlowService : Tessel::Singleton<SlowService> {
    static inline std::atomic<int> constructed{0};
    SlowService() {
        ++constructed;
        // Widen the window in which a second creator could slip in.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
};

TEST(Singleton, RacingThreadsGetOneObjectFromOneConstruction) {
    constexpr int kThreads = 8;
    // Holds all eight threads until the last arrives, so that their first calls to Instance()
    // overlap.
    std::barrier start(kThreads);
    std::vector<SlowService*> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes only its own slot, so the vector needs no lock.
            seen[i] = &SlowService::Instance();
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(SlowService::constructed.load(), 1);
    for (SlowService* instance : seen)
        EXPECT_EQ(instance, seen[0]);
    EXPECT_TRUE(SlowService::Exists());
}

struct FlakyService : Tessel::Singleton<FlakyService> {
    static inline int attempts = 0;
    FlakyService() {
        // Only the first attempt throws; the second one, started by a later Instance() call,
        // succeeds.
        if (++attempts == 1)
            throw std::runtime_error("not yet");
    }
};

TEST(Singleton, FailedConstructionPropagatesAndALaterCallRetries) {
    // The instance lives for the process: only the first run sees its construction.
    if (FlakyService::Exists())
        GTEST_SKIP() << "the service was made by an earlier run in this process";
    EXPECT_FALSE(FlakyService::Exists());
    EXPECT_THROW(FlakyService::Instance(), std::runtime_error);
    EXPECT_FALSE(FlakyService::Exists());
    FlakyService& instance = FlakyService::Instance();
    EXPECT_TRUE(FlakyService::Exists());
    EXPECT_EQ(&instance, &FlakyService::Instance());
    // One failed and one successful construction make 2; the repeated Instance() call above adds
    // none.
    EXPECT_EQ(FlakyService::attempts, 2);
}

}  // namespace
