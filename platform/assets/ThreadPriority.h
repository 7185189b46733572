#pragma once
// The priority of the background thread that loads bundles and assets.

#include <atomic>

namespace engine {

enum class ThreadPriority : int { Low = 0, BelowNormal = 1, Normal = 2, High = 4 };

class BackgroundLoading {
  public:
    // Lower priorities make the loader pause between the chunks it reads, leaving the
    // processor to the main thread; High and Normal read without pausing.
    static ThreadPriority priority() { return priority_.load(std::memory_order_relaxed); }
    static void SetPriority(ThreadPriority priority) {
        priority_.store(priority, std::memory_order_relaxed);
    }

  private:
    static inline std::atomic<ThreadPriority> priority_{ThreadPriority::Normal};
};

}  // namespace engine
