#include "bridge/CdTask.h"

#include <utility>

namespace Tessel {

CdTask::CdTask(std::string name, float total, const OnCdUpdate& updateHandler,
               const OnCdFinish& finishHandler, float interval, bool scaled)
    : Task(std::move(name)) {
    Reset(total, updateHandler, finishHandler, interval, scaled);
}

void CdTask::Reset(float total, const OnCdUpdate& updateHandler, const OnCdFinish& finishHandler,
                   float interval, bool scaled) {
    Rearm(interval, scaled);
    totalTime = total;
    state().remainTime = total;
    onUpdate.Replace(updateHandler);
    onFinished.Replace(finishHandler);
}

}  // namespace Tessel
