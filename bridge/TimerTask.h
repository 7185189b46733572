#pragma once
// A named repeating timer: calls its handlers every time its interval has accumulated.

#include <string>

#include "bridge/Task.h"

namespace Tessel {

using OnTimerUpdate = engine::Callback<void()>;

class TimerTask : public Task {
  public:
    TimerTask(std::string name, const OnTimerUpdate& handler, float interval, bool scaled);

    // Re-arms the timer: interval and time base from the arguments, handlers replaced.
    void Reset(const OnTimerUpdate& handler, float interval, bool scaled);
    void DoUpdate() const { onUpdate.Invoke(); }
    void Dispose() { onUpdate.Clear(); }

    HandlerList<void()> onUpdate;
};

}  // namespace Tessel
