#pragma once
// Routines: C++20 coroutines that run on a component across frames.
//
//   engine::Routine Blink(Lamp* lamp) {
//       for (;;) {
//           lamp->Toggle();
//           co_await engine::WaitForSeconds{0.5f};
//       }
//   }
//   component->StartRoutine(Blink(lamp));
//
// A routine does nothing until it is started (or awaited by another routine); its
// first step runs inside StartRoutine. It ends when its body returns, when it is
// stopped, or when its component is destroyed or its object deactivated.

#include <coroutine>
#include <exception>
#include <memory>

namespace engine {

class AsyncOperation;

namespace detail {
class RoutineState;
}

class Routine {
  public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        std::coroutine_handle<> await_suspend(Handle finished) noexcept;
        void await_resume() const noexcept {}
    };

    struct promise_type {
        detail::RoutineState* state = nullptr;  // the started routine this frame belongs to
        std::coroutine_handle<> continuation;   // the awaiting routine, for nested ones
        std::exception_ptr error;

        Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }
    };

    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine();

    // Awaiting a routine runs it as a nested routine: the caller resumes when it ends,
    // and an exception that escapes it is rethrown in the caller.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(Handle caller) noexcept;
    void await_resume();

    // Hands the coroutine frame to the caller (the engine's scheduler).
    Handle Release() {
        Handle handle = handle_;
        handle_ = {};
        return handle;
    }

  private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

// Resumes after the updates of the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle routine) const;
    void await_resume() const noexcept {}
};

// Resumes once `seconds` of game time (scaled by the time scale) have passed; never in
// the same frame.
struct WaitForSeconds {
    float seconds = 0.f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle routine) const;
    void await_resume() const noexcept {}
};

// Like WaitForSeconds, in unscaled time.
struct WaitForUnscaledSeconds {
    float seconds = 0.f;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle routine) const;
    void await_resume() const noexcept {}
};

// Resumes at the end of the current frame, after the render hook.
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle routine) const;
    void await_resume() const noexcept {}
};

// Resumes after the fixed updates of the next fixed step.
struct WaitForFixedUpdate {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle routine) const;
    void await_resume() const noexcept {}
};

// Resumes in the routine pass of the first later frame in which the operation is done.
// A null operation waits one frame.
struct WaitUntilDone {
    // A constructor rather than aggregate initialisation: GCC 12 destroys an aggregate
    // temporary with non-trivial members twice when it is awaited.
    explicit WaitUntilDone(std::shared_ptr<AsyncOperation> awaited = nullptr)
        : operation(std::move(awaited)) {}
    std::shared_ptr<AsyncOperation> operation;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle routine) const;
    void await_resume() const noexcept {}
};

// A copyable handle to a started routine.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : state_(std::move(state)) {}

    // True until the routine has ended or been stopped.
    bool running() const;
    // Ends the routine; safe from inside the routine itself (it ends at its next wait).
    void Stop() const;
    friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) {
        return !a.state_.owner_before(b.state_) && !b.state_.owner_before(a.state_);
    }

  private:
    std::weak_ptr<detail::RoutineState> state_;
};

}  // namespace engine
