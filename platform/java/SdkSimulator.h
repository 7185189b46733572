#pragma once
// A desktop stand-in for the platform SDK, behind the SDK's Java class name. It offers
// every static method the framework calls, with the SDK's argument types: the boolean
// queries answer at once from the configuration, and each method that takes a
// listener answers later through it, as configured (SdkSimulatorConfig): on the
// simulator's own thread after the delay, or on the main thread in a later frame.
// Every call is appended to the record file as one JSON line when one is configured.
// Under settling (a run on the virtual clock) the delay counts game time on the
// simulator's thread too: the main thread releases an answer once it is due, and the
// thread gives it at the start of the next frame, which waits for it.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Settle.h"
#include "platform/java/JavaClass.h"
#include "platform/java/JavaProxy.h"
#include "platform/java/SdkSimulatorConfig.h"

namespace java {

class SdkSimulator final : public ClassBackend {
  public:
    static constexpr const char* kClassName = "com.zendro.sdk.ZendroBridge";

    // Main thread. `recordPath` is the file the calls are appended to (empty: none);
    // throws SdkConfigError when it cannot be opened.
    SdkSimulator(SdkSimulatorConfig config, const std::string& recordPath);
    ~SdkSimulator() override;

    // Main thread. Makes a simulator (the record path lies below the persistent data
    // directory; SdkConfigError when a symbolic link on the way leads out of it),
    // registers it as the SDK's class and adds the scene object that delivers its
    // main-thread answers and stops it when the application quits.
    static std::shared_ptr<SdkSimulator> Install(SdkSimulatorConfig config);

    // Any thread.
    bool CallStatic(const std::string& className, const std::string& method, ReturnType result,
                    const std::vector<Value>& args) override;

    // Main thread: answers the main-thread calls that are due (every frame).
    void DeliverDue();
    // Drops the answers not yet given and ends the simulator's thread; no answer comes
    // after this returns. Calls are still taken (and recorded), but not answered.
    void Stop();

  private:
    struct Pending {
        std::shared_ptr<Proxy> listener;
        SdkAnswer answer;
        std::chrono::steady_clock::time_point due;  // the simulator's thread
        // Main-thread answers: the engine's clock is read on the main thread only, so a
        // call made on another thread is timed by the first DeliverDue that sees it.
        bool timed = false;
        double dueTime = 0;  // unscaled game time
        int callFrame = 0;
        // Under settling: released by the main thread in frame round `releaseRound`.
        bool released = false;
        std::uint64_t releaseRound = 0;
    };

    void Record(const std::string& className, const std::string& method,
                const std::vector<Value>& args);
    void Schedule(const std::string& method, const std::vector<Value>& args);
    void RunThread();
    // Under settling: whether the thread may give the first pending answer now.
    bool FrontAnswerable() const;
    void ReleaseDue();
    // Main thread: sets the game time and frame from which the answer is due.
    void SetDueTime(Pending& pending) const;
    static void Answer(const Pending& pending);

    const SdkSimulatorConfig config_;
    // What each method answers when asked as a query (by its place in the method table);
    // a query the configuration does not list answers true.
    std::vector<bool> queryAnswers_;
    const std::thread::id mainThread_;  // the thread that made the simulator
    std::mutex recordLock_;
    std::ofstream record_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<Pending> pending_;
    bool stopped_ = false;
    // Answers released and not yet given.
    const std::shared_ptr<engine::SettleCounter> settle_ =
        engine::Settle::Counter("SDK simulator answers");
    std::thread thread_;  // started on the first answer for the simulator's thread
};

}  // namespace java
