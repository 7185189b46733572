#pragma once
// Named repeating timers and named cooldowns, advanced by the component's per-frame
// update. Setting up a task under an existing name re-arms that task. Each task runs on
// scaled game time or on unscaled real time. Main thread only.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/CdTask.h"
#include "bridge/TimerTask.h"
#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Tessel {

class CSTimer : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Tessel.CSTimer";

    CSTimer();
    ~CSTimer() override;
    CSTimer(const CSTimer&) = delete;
    CSTimer& operator=(const CSTimer&) = delete;

    // The one component: the stored one, else the first found in the scene (the others'
    // objects are destroyed), else a new surviving object "CSTimer". Once the application
    // quits, only what is stored (possibly nothing).
    static CSTimer* Instance();

    // A totalTime <= 0 calls onFinished at once and returns nothing.
    std::shared_ptr<CdTask> SetupCoolDown(std::string_view taskName, float totalTime,
                                          const OnCdUpdate& onUpdate, const OnCdFinish& onFinished,
                                          float updateFrequence, bool timeScale);
    // The first cooldown of this name, valid or not.
    std::shared_ptr<CdTask> GetCdTask(std::string_view taskName) const;
    bool IsCdExist(std::string_view taskName) const { return GetCdTask(taskName) != nullptr; }
    bool PauseCd(std::string_view taskName);
    bool ResumeCd(std::string_view taskName);
    // The cooldown is removed by the next pass, without a handler call.
    void CancelCd(std::string_view taskName);
    float GetRemainTime(std::string_view taskName) const;
    void AddCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler);
    void RemoveCdUpdateHandler(std::string_view taskName, const OnCdUpdate& handler);
    void AddCdFinishHandler(std::string_view taskName, const OnCdFinish& handler);
    void RemoveCdFinishHandler(std::string_view taskName, const OnCdFinish& handler);

    std::shared_ptr<TimerTask> SetupTimer(std::string_view taskName, const OnTimerUpdate& onUpdate,
                                          float updateFrequence, bool timeScale);
    std::shared_ptr<TimerTask> GetTimerTask(std::string_view taskName) const;
    bool IsTimerExist(std::string_view taskName) const { return GetTimerTask(taskName) != nullptr; }
    bool PauseTimer(std::string_view taskName);
    bool ResumeTimer(std::string_view taskName);
    void CancelTimer(std::string_view taskName);
    void AddTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler);
    void RemoveTimerUpdateHandler(std::string_view taskName, const OnTimerUpdate& handler);

    const std::vector<std::shared_ptr<CdTask>>& CdTasks() const { return cdTasks_; }
    const std::vector<std::shared_ptr<TimerTask>>& TimerTasks() const { return timerTasks_; }

    // Empties both task lists; called from a handler it also ends the running pass.
    void Dispose();

    // One pass over the timers, then the cooldowns, with the frame's two delta times.
    // A handler's error ends the pass where it happened and reaches the caller.
    void RunPass(float scaledDelta, float unscaledDelta);

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void Update() override;
    void OnApplicationQuit() override;

  private:
    template <class TaskType>
    using TaskList = std::vector<std::shared_ptr<TaskType>>;
    template <class TaskType>
    static void Append(TaskList<TaskType>& tasks, std::vector<TaskState>& states,
                       std::shared_ptr<TaskType> task);
    template <class TaskType>
    static void DetachAll(TaskList<TaskType>& tasks);
    // Removes the collected tasks that are still invalid from both parallel lists.
    template <class TaskType>
    static void RemoveCollected(TaskList<TaskType>& tasks, std::vector<TaskState>& states,
                                TaskList<TaskType>& collected);

    // False when a Dispose during the handler call ended the pass.
    bool PassTimers(float scaledDelta, float unscaledDelta);
    bool PassCooldowns(float scaledDelta, float unscaledDelta);
    void RemoveCollectedTimers();
    void RemoveCollectedCooldowns();

    static inline engine::Weak<CSTimer> instance_;
    static inline bool isQuit_ = false;

    // Each kind's tasks and, at the same positions, their states (what a pass touches).
    std::vector<std::shared_ptr<CdTask>> cdTasks_;
    std::vector<TaskState> cdStates_;
    std::vector<std::shared_ptr<TimerTask>> timerTasks_;
    std::vector<TaskState> timerStates_;
    std::vector<std::shared_ptr<TimerTask>> timerToRemove_;
    std::vector<std::shared_ptr<CdTask>> coolDownToRemove_;
    // Counts Dispose calls, so a pass notices one made by a handler.
    unsigned disposals_ = 0;
    // Passes running (a handler may run one); tasks disposed meanwhile wait here.
    int passDepth_ = 0;
    struct Disposed {
        std::vector<std::shared_ptr<TimerTask>> timers;
        std::vector<std::shared_ptr<CdTask>> cooldowns;
    } disposedInPass_;
};

}  // namespace Tessel
