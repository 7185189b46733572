#pragma once
// Work that finishes later, awaited by routines with WaitUntilDone.

#include <atomic>

namespace engine {

class AsyncOperation {
  public:
    virtual ~AsyncOperation() = default;
    virtual bool isDone() const = 0;
    // From 0 to 1.
    virtual float progress() const = 0;

    int priority = 0;
};

// Completed by whoever does the work, from any thread: what was written before
// MarkDone() is visible to the main thread once it sees isDone().
class FlagAsyncOperation : public AsyncOperation {
  public:
    bool isDone() const override { return done_.load(std::memory_order_acquire); }
    float progress() const override {
        return isDone() ? 1.f : progress_.load(std::memory_order_relaxed);
    }
    void SetProgress(float progress) { progress_.store(progress, std::memory_order_relaxed); }
    void MarkDone() { done_.store(true, std::memory_order_release); }

  private:
    std::atomic<bool> done_{false};
    std::atomic<float> progress_{0.f};
};

}  // namespace engine
