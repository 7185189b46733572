#pragma once
// Named stopwatches for ad-hoc timing of code paths, rendered as log lines.
// Main thread only.

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Tessel {

// A monotonic elapsed-time counter that can be started, stopped and reset.
class Stopwatch {
  public:
    using Clock = std::chrono::steady_clock;

    void Start();
    void Stop();
    void Reset();
    bool isRunning() const { return running_; }
    Clock::duration elapsed() const;

  private:
    Clock::duration accumulated_{};
    Clock::time_point startedAt_{};
    bool running_ = false;
};

class GameStopwatch {
  public:
    GameStopwatch() = delete;

    // Restarts the key's stopwatch from zero, creating it when absent.
    static void Begin(const std::string& key);
    // Stops the key's stopwatch and, when log is set, writes DumpInfo(key) at error severity.
    static void End(const std::string& key, bool log);
    static Stopwatch* GetStopwatch(std::string_view key);
    static std::string DumpInfo(std::string_view key);
    static std::string DumpAllInfo();
    // Forgets every stopwatch; the (empty) map stays.
    static void Clear();
    // Back to the state before the first Begin: no map at all (a host that starts over,
    // or a test that needs the first-use state whatever ran before it).
    static void Reset();

    // One stopwatch's line: hours (days dropped), minutes, seconds, hundredths.
    static std::string FormatElapsed(std::string_view key, Stopwatch::Clock::duration elapsed);

  private:
    using Entry = std::pair<std::string, Stopwatch>;
    // Absent until the first Begin; kept in creation order. A deque keeps the pointers
    // from GetStopwatch valid while more keys are added.
    static std::optional<std::deque<Entry>> stopwatches_;
};

}  // namespace Tessel
