/*
 * Builds and re-arms a timer through one path: Reset restarts the shared task state, then swaps
 * the handlers.
 */
#include "bridge/TimerTask.h"

#include <utility>

namespace Tessel {

TimerTask::TimerTask(std::string name, const OnTimerUpdate& handler, float interval, bool scaled)
    : Task(std::move(name)) {
    Reset(handler, interval, scaled);
}

void TimerTask::Reset(const OnTimerUpdate& handler, float interval, bool scaled) {
    Rearm(interval, scaled);
    onUpdate.Replace(handler);
}

}  // namespace Tessel
