#pragma once
// The background thread that reads bundle files and decodes assets. Jobs run one at
// a time, the one with the highest priority first (read when the job is picked, so
// raising a queued job's priority moves it forward).

#include <atomic>
#include <functional>
#include <memory>

namespace engine {

class LoadWorker {
  public:
    using Job = std::function<void()>;

    // `priority` is shared with the submitter, who may change it while the job waits.
    static void Submit(std::shared_ptr<const std::atomic<int>> priority, Job job);
    // Blocks until every submitted job has run (for tests and shutdown).
    static void Drain();
    // Called by jobs between chunks of work: pauses as BackgroundLoading asks.
    static void Pace();
};

}  // namespace engine
