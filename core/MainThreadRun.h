#pragma once
// The hand-over point to the main thread: any thread queues a callable, and the
// component's per-frame update runs everything queued. It also offers three delayed
// runs on the main thread (after game seconds, at the end of the frame, after frames).

#include <any>
#include <concepts>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/SingletonComponent.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Routine.h"

namespace Tessel {

class MainThreadRun : public SingletonComponent<MainThreadRun> {
  public:
    static constexpr const char* kTypeName = "Tessel.MainThreadRun";

    using Action = engine::Callback<void()>;
    using ActionWithPara = engine::Callback<void(const std::any& para)>;

    // Any thread. The queue's lock is held only for the append. A Callback keeps its
    // name for the error log; a plain C++ callable is queued without allocating when its
    // captures are small, and is named "<lambda>".
    void RunOnMainThread(Action action) { Enqueue(Work<void()>{std::move(action), {}}); }
    template <class F>
    requires(!std::same_as<std::decay_t<F>, Action> &&
             std::invocable<F&>) void RunOnMainThread(F&& action) {
        Enqueue(Work<void()>{{}, std::function<void()>(std::forward<F>(action))});
    }
    void RunOnMainThread(ActionWithPara action, std::any para) {
        Enqueue(Work<void(const std::any&)>{std::move(action), {}}, std::move(para));
    }
    template <class F>
    requires(!std::same_as<std::decay_t<F>, ActionWithPara> &&
             std::invocable<F&, const std::any&>) void RunOnMainThread(F&& action, std::any para) {
        Enqueue(
            Work<void(const std::any&)>{
                {}, std::function<void(const std::any&)>(std::forward<F>(action))},
            std::move(para));
    }

    // Main thread. Routines on this component; an error raised by the callable ends its
    // routine and is logged by the engine.
    engine::RoutineHandle WaitAndExecute(float delay, Action action);
    engine::RoutineHandle WaitOneFrame(Action action);
    // With count <= 0 the callable runs before this returns.
    engine::RoutineHandle WaitFramesAndExecute(int count, Action action);

    std::string_view TypeName() const override { return kTypeName; }

    // The names of the work queued and not yet run (for the leak report at exit).
    std::vector<std::string> PendingWork();

  protected:
    // Drains the plain queue, then the argument queue. Work queued into a queue while it
    // drains runs in the same frame; plain work queued during the argument drain waits.
    void Update() override;

  private:
    // One queued callable: either a Callback or a plain std::function.
    template <class Signature>
    struct Work {
        engine::Callback<Signature> callback;
        std::function<Signature> function;

        explicit operator bool() const { return callback || function; }
        std::string Name() const { return callback ? callback.Name() : "<lambda>"; }
        template <class... Args>
        void operator()(const Args&... args) const {
            if (callback)
                callback(args...);
            else
                function(args...);
        }
    };

    void Enqueue(Work<void()> work);
    void Enqueue(Work<void(const std::any&)> work, std::any para);
    bool TakePlain(Work<void()>& work);
    bool TakeWithPara(Work<void(const std::any&)>& work, std::any& para);
    void DrainPlain();
    void DrainWithPara();

    std::mutex methodsLock_;
    std::deque<Work<void()>> methods_;
    // A callable and its argument are queued and taken together under one lock.
    std::mutex methodsWithParaLock_;
    std::deque<std::pair<Work<void(const std::any&)>, std::any>> methodsWithPara_;
};

}  // namespace Tessel
