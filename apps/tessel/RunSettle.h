#pragma once
// Settled I/O for tessel run --fast: before each frame advances the virtual clock, the run
// waits until the outside work in flight (sockets, web requests, pool work, SDK answers)
// has settled, bounded by --settle-bound; --settle sets how long a peer that was sent
// bytes has to answer. Without --fast, or with a bound of 0, nothing waits.

#include <CLI/CLI.hpp>

namespace tessel_tool {

struct SettleOptions {
    long quietMs = 50;        // --settle MS
    double boundSeconds = 5;  // --settle-bound S
};

void AddSettleOptions(CLI::App* command, SettleOptions& options);

// The run's settling, on the main thread: Start before the first frame, BeforeFrame
// before each, End after the last. All do nothing unless settling.
class RunSettle {
  public:
    RunSettle(const SettleOptions& options, bool fast) : options_(options), fast_(fast) {}
    void Start() const;
    void BeforeFrame() const;
    void End() const;

  private:
    bool Settling() const;

    SettleOptions options_;
    bool fast_;
};

}  // namespace tessel_tool
