/*
 * Runs coroutines in steps, each owned by a component and resumed by the scheduler when its wait
 * is over. Start runs the first step at once; a co_await then records the innermost suspended
 * frame as the state's leaf and queues the state in one of three lists, and a later pass over that
 * list resumes it. Nested routines share the state of the outermost one and pass control directly
 * between frames. Whether a routine completes, fails or is stopped, it ends in Finish, which
 * destroys the frames unless a step is still running.
 */
#include "platform/engine/Routine.h"

#include <algorithm>
#include <string>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/CallbackGuard.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/Time.h"

namespace engine {

using detail::RoutineScheduler;
using detail::RoutineState;

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(Handle finished) noexcept {
    promise_type& promise = finished.promise();
    if (!promise.continuation)
        return std::noop_coroutine();  // a started routine: the scheduler sees it done
    // An awaited routine has ended: its caller becomes the leaf again and continues at once,
    // within the same scheduler step.
    promise.state->leaf = promise.continuation;
    return promise.continuation;
}

// The frame held so far is destroyed before the other is taken over, so the self-assignment check
// is needed to keep a routine from destroying its own frame.
Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_)
            handle_.destroy();
        handle_ = other.handle_;
        other.handle_ = {};
    }
    return *this;
}

Routine::~Routine() {
    if (handle_)
        handle_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(Handle caller) noexcept {
    promise_type& inner = handle_.promise();
    // The nested frame needs the shared state before it runs, because Wait finds the state through
    // the promise of whichever frame suspends.
    inner.state = caller.promise().state;
    inner.continuation = caller;
    inner.state->leaf = handle_;
    return handle_;
}

// Rethrows a nested routine's error inside its caller, which may catch it; the error left on the
// outermost frame is logged by Resume.
void Routine::await_resume() {
    if (handle_ && handle_.promise().error)
        std::rethrow_exception(handle_.promise().error);
}

void NextFrame::await_suspend(Routine::Handle routine) const {
    RoutineScheduler::Get().Wait(routine, RoutineState::Wait::NextFrame);
}

void WaitForSeconds::await_suspend(Routine::Handle routine) const {
    RoutineScheduler::Get().Wait(routine, RoutineState::Wait::Seconds, seconds);
}

void WaitForUnscaledSeconds::await_suspend(Routine::Handle routine) const {
    RoutineScheduler::Get().Wait(routine, RoutineState::Wait::UnscaledSeconds, seconds);
}

void WaitForEndOfFrame::await_suspend(Routine::Handle routine) const {
    RoutineScheduler::Get().Wait(routine, RoutineState::Wait::EndOfFrame);
}

void WaitForFixedUpdate::await_suspend(Routine::Handle routine) const {
    RoutineScheduler::Get().Wait(routine, RoutineState::Wait::FixedUpdate);
}

void WaitUntilDone::await_suspend(Routine::Handle routine) const {
    RoutineScheduler::Get().Wait(routine, RoutineState::Wait::Async, 0.0, operation);
}

// The handle does not keep the state alive, so a state that is already freed also reads as not
// running.
bool RoutineHandle::running() const {
    auto state = state_.lock();
    return state && !state->finished && !state->stopRequested;
}

void RoutineHandle::Stop() const {
    if (auto state = state_.lock())
        RoutineScheduler::Get().Stop(*state);
}

namespace detail {

// Finish empties top when it destroys the frames, so this covers just a state dropped without
// being finished.
RoutineState::~RoutineState() {
    if (top)
        top.destroy();
}

namespace {
void LogRoutineError(const RoutineState& state, std::exception_ptr error) {
    std::string message = "unknown exception";
    try {
        // Rethrowing is how the message is read out of an exception_ptr; a type not derived from
        // std::exception keeps the default text.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    if (state.owner)
        LogEscapedException(*state.owner, "routine", message);
    else
        Log::Exception(message, "in a routine");
}
}  // namespace

RoutineScheduler& RoutineScheduler::Get() {
    return *Engine::Get().scheduler_;
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine) {
    Routine::Handle top = routine.Release();
    if (!top)
        return {};
    auto state = std::make_shared<RoutineState>(top, &owner);
    top.promise().state = state.get();
    // Registered before the first step, because that step may already complete the routine, and
    // Finish then removes it from this list.
    owner.Routines().push_back(state);
    Resume(*state);
    return RoutineHandle(state);
}

void RoutineScheduler::Resume(RoutineState& state) {
    // Finish can drop the owner's reference, so this one keeps the state valid until the function
    // returns.
    auto keep = state.shared_from_this();
    if (state.finished)
        return;
    // Cleared before resuming, since the step itself records its next wait.
    state.wait = RoutineState::Wait::None;
    state.operation.reset();
    // A depth above zero marks a frame as executing, and Finish must not destroy it then. If a
    // routine stops itself, Finish sees depth 1 and only sets flags; once the step suspends, depth
    // is back to 0 and the Finish call below destroys the frames.
    ++state.depth;
    state.leaf.resume();
    --state.depth;
    // Checked before the stop flags, so an error from the final step is logged even if a stop was
    // requested during it.
    if (state.top.done()) {
        if (auto error = state.top.promise().error)
            LogRoutineError(state, error);
        Finish(state);
    } else if (state.stopRequested || state.finished) {
        Finish(state);
    }
}

void RoutineScheduler::Stop(RoutineState& state) {
    state.stopRequested = true;
    Finish(state);
}

// May run more than once for the same state: top and owner are cleared as they are handled, so a
// repeated call finds nothing left to do.
void RoutineScheduler::Finish(RoutineState& state) {
    auto keep = state.shared_from_this();
    state.finished = true;
    state.operation.reset();
    if (state.depth > 0)
        return;  // the running step ends it once it returns
    if (state.top) {
        Routine::Handle top = state.top;
        // Emptied before the destroy, so a local's destructor that stops this routine cannot
        // destroy the frame a second time.
        state.top = {};
        top.destroy();  // destroys nested frames too, running their locals' destructors
    }
    if (Component* owner = state.owner) {
        state.owner = nullptr;
        std::erase_if(owner->Routines(), [&](const auto& held) { return held.get() == &state; });
    }
}

void RoutineScheduler::Wait(Routine::Handle resumePoint, RoutineState::Wait wait, double seconds,
                            std::shared_ptr<AsyncOperation> operation) {
    RoutineState& state = *resumePoint.promise().state;
    state.leaf = resumePoint;
    // A routine stopped during its own step is not queued; it just suspends, and Resume then ends
    // it.
    if (state.finished || state.stopRequested)
        return;
    state.wait = wait;
    // With Ready's comparison this forces at least one frame of delay: a wait begun in frame 7 is
    // refused while the serial is 7 and considered from 8 on, even for zero seconds.
    state.waitFrame = frameSerial_;
    state.operation = std::move(operation);
    if (wait == RoutineState::Wait::Seconds)
        state.dueTime = Time::time_ + seconds;
    else if (wait == RoutineState::Wait::UnscaledSeconds)
        state.dueTime = Time::unscaledTime_ + seconds;
    auto shared = state.shared_from_this();
    if (wait == RoutineState::Wait::EndOfFrame)
        endOfFrameWaits_.push_back(std::move(shared));
    else if (wait == RoutineState::Wait::FixedUpdate)
        fixedWaits_.push_back(std::move(shared));
    else
        frameWaits_.push_back(std::move(shared));
}

bool RoutineScheduler::Ready(const RoutineState& state) const {
    if (frameSerial_ <= state.waitFrame)
        return false;
    switch (state.wait) {
        case RoutineState::Wait::Seconds:
            return Time::time_ >= state.dueTime;
        case RoutineState::Wait::UnscaledSeconds:
            return Time::unscaledTime_ >= state.dueTime;
        case RoutineState::Wait::Async:
            // A wait without an operation counts as done, so it cannot hang.
            return !state.operation || state.operation->isDone();
        default:
            return true;
    }
}

template <class IsReady>
void RoutineScheduler::ResumeReady(StateList& waits, StateList& scratch, IsReady isReady) {
    // Routines that wait again while this runs join `waits` for a later pass.
    scratch.swap(waits);
    for (auto& state : scratch) {
        // Stop does not search the wait lists; a stopped state stays queued until a pass drops it
        // here.
        if (state->finished)
            continue;
        if (isReady(*state))
            Resume(*state);
        else
            waits.push_back(std::move(state));
    }
    scratch.clear();
}

void RoutineScheduler::ResumeFrameWaits() {
    ResumeReady(frameWaits_, frameScratch_, [this](const RoutineState& s) { return Ready(s); });
}

void RoutineScheduler::ResumeEndOfFrameWaits() {
    // No frame check here or for fixed updates: each pass resumes what was queued before it began.
    ResumeReady(endOfFrameWaits_, endOfFrameScratch_, [](const RoutineState&) { return true; });
}

void RoutineScheduler::ResumeFixedUpdateWaits() {
    ResumeReady(fixedWaits_, fixedScratch_, [](const RoutineState&) { return true; });
}

void RoutineScheduler::Clear() {
    for (StateList* list : {&frameWaits_, &endOfFrameWaits_, &fixedWaits_}) {
        StateList states;
        // Finish runs destructors of the routines' locals, which may start or stop routines, so
        // the loop works on a private list.
        states.swap(*list);
        for (auto& state : states)
            Finish(*state);
    }
}

// Gives one entry per waiting routine, so a component with two of them appears twice.
std::vector<const Component*> RoutineScheduler::WaitingOwners() const {
    std::vector<const Component*> owners;
    for (const StateList* list : {&frameWaits_, &endOfFrameWaits_, &fixedWaits_})
        for (const auto& state : *list)
            if (!state->finished && !state->stopRequested)
                owners.push_back(state->owner);
    return owners;
}

}  // namespace detail
}  // namespace engine
