#pragma once
// Throttles an operation that keeps failing: from the third failure since the last
// reset it is forbidden for 10 seconds, from the sixth for 300. The count and the
// remaining time live in preferences, so a wait survives a restart. The countdown runs
// on CSTimer. Main thread only.

#include <string>

#include "platform/engine/Object.h"

namespace Tessel {

class CSTimer;

class NetRetryManager {
  public:
    static constexpr const char* TIMER_NETRETRY = "TIMER_NETRETRY";
    static constexpr const char* Prefs_NETRETRY = "Prefs_NETRETRY";
    static constexpr const char* Prefs_NETRETRY_COUNT = "Prefs_NETRETRY_COUNT";

    // The process's instance, created on first use from the stored preferences and kept
    // to the end of the process.
    static NetRetryManager& Instance();

    // Resumes from the stored count and remaining time.
    NetRetryManager();
    // Stops its countdown.
    ~NetRetryManager();
    NetRetryManager(const NetRetryManager&) = delete;
    NetRetryManager& operator=(const NetRetryManager&) = delete;

    void AddOptionFailedTime();
    bool CanRetry() const { return mLeftOptionForbiddenTime <= 0.f; }
    // "操作频繁，请等待！（剩余{0}S）" with the remaining whole seconds (halves to even).
    std::string ErrorTip() const;
    void Reset();
    void Dispose() { Reset(); }

    int OptionFailedTime() const { return mOptionFailedTime; }
    float LeftOptionForbiddenTime() const { return mLeftOptionForbiddenTime; }

  private:
    static float ForbiddenSeconds(int failures);
    void StoreCount();
    void StoreLeftTime();
    void UpdateCountdown();

    int mOptionFailedTime = 0;
    float mLeftOptionForbiddenTime = 0.f;
    engine::Weak<CSTimer> timer_;  // the service that runs the countdown
};

}  // namespace Tessel
