#pragma once
// What timers and cooldowns share: a name, an interval, and whether they run on
// scaled game time or unscaled real time. Main thread only.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Callback.h"

namespace Tessel {

// An ordered list of callbacks. Adding a callback first removes an equal one, so each
// callback is in the list at most once and sits at its end after being added.
template <class Signature>
class HandlerList {
  public:
    using Handler = engine::Callback<Signature>;

    HandlerList() = default;
    explicit HandlerList(const Handler& handler) { Add(handler); }

    void Add(const Handler& handler) {
        if (!handler)
            return;
        Remove(handler);
        handlers_.push_back(handler);
    }
    void Remove(const Handler& handler) { std::erase(handlers_, handler); }
    void Clear() { handlers_.clear(); }
    bool empty() const { return handlers_.empty(); }
    std::size_t size() const { return handlers_.size(); }

    // Calls the handlers in order. A handler that changes this list does not change
    // which handlers this call reaches.
    template <class... Args>
    void Invoke(Args... args) const {
        if (handlers_.size() == 1) {
            const Handler only = handlers_.front();
            only(args...);
            return;
        }
        const std::vector<Handler> snapshot = handlers_;
        for (const Handler& handler : snapshot)
            handler(args...);
    }

  private:
    std::vector<Handler> handlers_;
};

class Task {
  public:
    explicit Task(std::string name) : taskName(std::move(name)) {}
    virtual ~Task() = default;

    // Marks the task for removal by the next pass of its owner.
    void Cancel() { isValid = false; }

    std::string taskName;
    // Seconds between handler calls; 0 or less means every frame.
    float updateFrequence = 0.1f;
    // Seconds accumulated since the last interval call.
    float cumulativeTime = 0.f;
    bool isPause = false;
    // true: advances by the scaled frame delta; false: by the unscaled one.
    bool timeScale = true;
    // false once cancelled or finished.
    bool isValid = true;

  protected:
    // Common part of a re-arm.
    void Rearm(float interval, bool scaled) {
        updateFrequence = interval;
        timeScale = scaled;
        cumulativeTime = 0.f;
        isPause = false;
        isValid = true;
    }
};

}  // namespace Tessel
