#pragma once
// The hook a profiler puts into the frame's loops. The loops that call out of the engine
// (timer passes, tween callbacks, UI event receivers, scripted component hooks,
// main-thread work, bundle finishing, the render hook, coroutine resumptions) open a
// ProbeSpan around each call; the script layer reports each call into a script function
// and each resumed coroutine, so the probe can name the span by its script and line.
//
// With no probe installed (the normal case) a span costs one load and one untaken branch.
// Main thread only: the probe is installed, used and removed on the main thread.

#include <cstddef>
#include <cstdint>

namespace engine {

enum class ProbeKind : std::uint8_t {
    Timer,       // a timer's or cooldown's handlers
    Tween,       // a tween pass, a tween callback
    Flight,      // a flight path's finish callback
    UiEvent,     // one UI event receiver
    Component,   // one scripted component hook
    MainThread,  // one piece of work handed to the main thread
    Bundle,      // finishing a bundle or asset load on the main thread
    Render,      // the frame's drawing
    Coroutine,   // one script coroutine resumption
};
inline constexpr std::size_t kProbeKindCount = static_cast<std::size_t>(ProbeKind::Coroutine) + 1;

class FrameProbe {
  public:
    virtual ~FrameProbe() = default;
    // A probed call starts; `label` (may be null) names it further, a task name for
    // instance, and need only live until Begin returns. False: the probe does not time
    // this call, and End is not called for it.
    virtual bool Begin(ProbeKind kind, const char* label) = 0;
    virtual void End() = 0;
    // The script function with registry reference `ref` in the Lua state `state` is about
    // to be called from C++. Only called while `wantsScriptCalls` is set.
    virtual void ScriptCall(void* state, int ref) = 0;
    // The script coroutine `coroutine` (a Lua thread) is about to resume.
    virtual void ScriptResume(void* coroutine) = 0;

    // Set by the probe while it has a call to name.
    bool wantsScriptCalls = false;
};

namespace detail {
inline FrameProbe* frameProbe = nullptr;
}

inline FrameProbe* ActiveProbe() {
    return detail::frameProbe;
}
// Installs `probe` (nullptr removes it).
inline void SetFrameProbe(FrameProbe* probe) {
    detail::frameProbe = probe;
}

// Times one call: Begin on construction and End on destruction, also when the call throws.
class ProbeSpan {
  public:
    explicit ProbeSpan(ProbeKind kind, const char* label = nullptr) : probe_(ActiveProbe()) {
        if (probe_ != nullptr) [[unlikely]] {
            if (!probe_->Begin(kind, label))
                probe_ = nullptr;
        }
    }
    ~ProbeSpan() {
        if (probe_ != nullptr) [[unlikely]]
            probe_->End();
    }
    ProbeSpan(const ProbeSpan&) = delete;
    ProbeSpan& operator=(const ProbeSpan&) = delete;

  private:
    FrameProbe* probe_;
};

}  // namespace engine
