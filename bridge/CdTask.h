#pragma once
// A named cooldown: counts its total time down, reports the remaining time at its
// interval and calls its finish handlers when it reaches zero.

#include <string>

#include "bridge/Task.h"

namespace Tessel {

using OnCdUpdate = engine::Callback<void(float remainTime)>;
using OnCdFinish = engine::Callback<void()>;

class CdTask : public Task {
  public:
    CdTask(std::string name, float total, const OnCdUpdate& updateHandler,
           const OnCdFinish& finishHandler, float interval, bool scaled);

    // Re-arms the cooldown with a full total time; both handler lists are replaced.
    void Reset(float total, const OnCdUpdate& updateHandler, const OnCdFinish& finishHandler,
               float interval, bool scaled);
    void DoUpdate() const { onUpdate.Invoke(state().remainTime); }
    void DoFinish() const { onFinished.Invoke(); }
    void Dispose() {
        onUpdate.Clear();
        onFinished.Clear();
    }

    float remainTime() const { return state().remainTime; }

    float totalTime = 0.f;
    HandlerList<void(float)> onUpdate;
    HandlerList<void()> onFinished;
};

}  // namespace Tessel
