#pragma once
// Engine-internal: the state of started routines and the lists of those waiting.

#include <memory>
#include <vector>

#include "platform/engine/Routine.h"

namespace engine {
class Component;
}

namespace engine::detail {

class RoutineState : public std::enable_shared_from_this<RoutineState> {
  public:
    enum class Wait { None, NextFrame, Seconds, UnscaledSeconds, Async, EndOfFrame, FixedUpdate };

    RoutineState(Routine::Handle top, Component* owner) : top(top), leaf(top), owner(owner) {}
    ~RoutineState();
    RoutineState(const RoutineState&) = delete;
    RoutineState& operator=(const RoutineState&) = delete;

    Routine::Handle top;           // the started routine's frame (owns nested frames)
    std::coroutine_handle<> leaf;  // the innermost frame, where the routine resumes
    Component* owner;
    int depth = 0;  // > 0 while a step of this routine is running
    bool finished = false;
    bool stopRequested = false;
    Wait wait = Wait::None;
    int waitFrame = 0;  // the scheduler's frame serial when the wait began
    double dueTime = 0.0;
    std::shared_ptr<AsyncOperation> operation;
};

class RoutineScheduler {
  public:
    static RoutineScheduler& Get();

    RoutineHandle Start(Component& owner, Routine routine);
    void Stop(RoutineState& state);
    // Registers the routine at `resumePoint` as waiting.
    void Wait(Routine::Handle resumePoint, RoutineState::Wait wait, double seconds = 0.0,
              std::shared_ptr<AsyncOperation> operation = nullptr);

    // Called as each frame begins; waits registered before it are due in that frame.
    void BeginFrame() { ++frameSerial_; }
    // The routine pass of the frame: next frame, seconds and async operations.
    void ResumeFrameWaits();
    void ResumeEndOfFrameWaits();
    void ResumeFixedUpdateWaits();
    // Ends every routine (engine reset).
    void Clear();
    // The owners of the routines waiting now, one entry per routine.
    std::vector<const Component*> WaitingOwners() const;

  private:
    using StateList = std::vector<std::shared_ptr<RoutineState>>;
    void Resume(RoutineState& state);
    void Finish(RoutineState& state);
    bool Ready(const RoutineState& state) const;
    // Resumes the waiting routines of `waits` that are ready; keeps the others.
    template <class IsReady>
    void ResumeReady(StateList& waits, StateList& scratch, IsReady isReady);

    int frameSerial_ = 0;  // frames begun; distinguishes "during" from "after" a frame
    StateList frameWaits_, endOfFrameWaits_, fixedWaits_;
    StateList frameScratch_, endOfFrameScratch_, fixedScratch_;
};

}  // namespace engine::detail
