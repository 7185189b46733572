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
// callback is in the list at most once and sits at its end after being added. Callbacks
// removed while the list is being invoked are kept alive until that invocation ends,
// so a handler may remove or replace itself without a reference count taken per call.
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
    void Remove(const Handler& handler) {
        auto found = std::find(handlers_.begin(), handlers_.end(), handler);
        if (found == handlers_.end())
            return;
        Retire(std::move(*found));
        handlers_.erase(found);
    }
    void Clear() {
        for (Handler& handler : handlers_)
            Retire(std::move(handler));
        handlers_.clear();
    }
    // The list holding just `handler` (none when it is empty).
    void Replace(const Handler& handler) {
        Clear();
        Add(handler);
    }
    bool empty() const { return handlers_.empty(); }
    std::size_t size() const { return handlers_.size(); }

    // Calls the handlers in order. A handler that changes this list does not change
    // which handlers this call reaches. The common case of one handler is inlined into
    // the timer pass; a list of several is walked on a copy.
    template <class... Args>
    [[gnu::always_inline]] void Invoke(Args... args) const {
        ++invoking_;
        struct EndInvoke {
            const HandlerList& list;
            ~EndInvoke() {
                if (--list.invoking_ == 0 && !list.retired_.empty())
                    list.ClearRetired();
            }
        } end{*this};
        if (handlers_.size() == 1)
            handlers_.front()(args...);
        else
            InvokeCopy(args...);
    }

  private:
    template <class... Args>
    [[gnu::noinline]] void InvokeCopy(Args... args) const {
        const std::vector<Handler> snapshot = handlers_;
        for (const Handler& handler : snapshot)
            handler(args...);
    }
    [[gnu::noinline]] void ClearRetired() const { retired_.clear(); }
    void Retire(Handler&& handler) {
        if (invoking_ > 0)
            retired_.push_back(std::move(handler));
    }

    std::vector<Handler> handlers_;
    // Invocations of this list running, and the handlers removed meanwhile.
    mutable int invoking_ = 0;
    mutable std::vector<Handler> retired_;
};

// What a pass reads and writes for one task. The owning CSTimer keeps these in one
// contiguous array per task kind, so a pass walks plain memory; a task that has left
// its owner keeps its own copy.
struct TaskState {
    // Seconds between handler calls; 0 or less means every frame.
    float updateFrequence = 0.1f;
    // Seconds accumulated since the last interval call.
    float cumulativeTime = 0.f;
    // Seconds a cooldown has left (unused by timers).
    float remainTime = 0.f;
    bool isPause = false;
    // true: advances by the scaled frame delta; false: by the unscaled one.
    bool timeScale = true;
    // false once cancelled or finished.
    bool isValid = true;
};

class Task {
  public:
    explicit Task(std::string name) : taskName(std::move(name)) {}
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Marks the task for removal by the next pass of its owner.
    void Cancel() { state().isValid = false; }
    void SetPause(bool pause) { state().isPause = pause; }

    float updateFrequence() const { return state().updateFrequence; }
    float cumulativeTime() const { return state().cumulativeTime; }
    bool isPause() const { return state().isPause; }
    bool timeScale() const { return state().timeScale; }
    bool isValid() const { return state().isValid; }

    std::string taskName;

  protected:
    TaskState& state() { return states_ ? (*states_)[index_] : own_; }
    const TaskState& state() const { return states_ ? (*states_)[index_] : own_; }
    // Common part of a re-arm.
    void Rearm(float interval, bool scaled) {
        TaskState& s = state();
        s.updateFrequence = interval;
        s.timeScale = scaled;
        s.cumulativeTime = 0.f;
        s.isPause = false;
        s.isValid = true;
    }

  private:
    friend class CSTimer;
    // The state now lives at `index` of the owner's array (which holds a copy of it).
    void Attach(std::vector<TaskState>* states, std::size_t index) {
        states_ = states;
        index_ = index;
    }
    // The state moves back into the task: it leaves its owner's array.
    void Detach() {
        if (states_)
            own_ = (*states_)[index_];
        states_ = nullptr;
    }

    std::vector<TaskState>* states_ = nullptr;
    std::size_t index_ = 0;
    TaskState own_;
};

}  // namespace Tessel
