#pragma once
// The hand-over point to the main thread: any thread queues a callable, and the
// component's per-frame update runs everything queued. It also offers three delayed
// runs on the main thread (after game seconds, at the end of the frame, after frames).

#include <any>
#include <deque>
#include <mutex>
#include <utility>

#include "core/SingletonComponent.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Routine.h"

namespace Tessel {

class MainThreadRun : public SingletonComponent<MainThreadRun> {
  public:
    static constexpr const char* kTypeName = "Tessel.MainThreadRun";

    using Action = engine::Callback<void()>;
    using ActionWithPara = engine::Callback<void(const std::any& para)>;

    // Any thread. The queue's lock is held only for the append.
    void RunOnMainThread(Action action);
    void RunOnMainThread(ActionWithPara action, std::any para);

    // Main thread. Routines on this component; an error raised by the callable ends its
    // routine and is logged by the engine.
    engine::RoutineHandle WaitAndExecute(float delay, Action action);
    engine::RoutineHandle WaitOneFrame(Action action);
    // With count <= 0 the callable runs before this returns.
    engine::RoutineHandle WaitFramesAndExecute(int count, Action action);

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    // Drains the plain queue, then the argument queue. Work queued into a queue while it
    // drains runs in the same frame; plain work queued during the argument drain waits.
    void Update() override;

  private:
    bool TakePlain(Action& action);
    bool TakeWithPara(ActionWithPara& action, std::any& para);
    void DrainPlain();
    void DrainWithPara();

    std::mutex methodsLock_;
    std::deque<Action> methods_;
    // A callable and its argument are queued and taken together under one lock.
    std::mutex methodsWithParaLock_;
    std::deque<std::pair<ActionWithPara, std::any>> methodsWithPara_;
};

}  // namespace Tessel
