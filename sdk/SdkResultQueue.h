#pragma once
// The results on their way to one SDK component: any thread adds work, the component
// takes it on the main thread in its update. The component and every listener handler
// it made share the queue, so an answer that comes after the component (or anything
// else on the main thread) is gone still has a live queue to go to; nobody takes from it
// then, and it is freed with its last owner.
//
// Bounded: while kCapacity results wait, a further one is dropped with an error line.
// A closed queue (its component was destroyed) drops everything without a word.

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "platform/engine/Log.h"

namespace Tessel {

class ScriptedZendroSdk;

class SdkResultQueue {
  public:
    using Work = std::function<void(ScriptedZendroSdk&)>;

    static constexpr std::size_t kCapacity = 1024;

    // Any thread. `what` names the result in the error line when the queue is full.
    void Push(Work work, const std::string& what) {
        {
            std::lock_guard guard(lock_);
            if (closed_)
                return;
            if (waiting_.size() < kCapacity) {
                waiting_.push_back(std::move(work));
                return;
            }
        }
        engine::Log::Error("ScriptedZendroSdk: " + std::to_string(kCapacity) +
                           " results wait for the component already; the result of " + what +
                           " is dropped");
    }
    // Main thread: everything waiting, oldest first.
    std::deque<Work> TakeAll() {
        std::lock_guard guard(lock_);
        return std::exchange(waiting_, {});
    }
    // Drops what waits and everything added later.
    void Close() {
        std::deque<Work> dropped;
        std::lock_guard guard(lock_);
        closed_ = true;
        dropped.swap(waiting_);
    }

  private:
    std::mutex lock_;
    std::deque<Work> waiting_;
    bool closed_ = false;
};

}  // namespace Tessel
