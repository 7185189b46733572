#pragma once
// Frame time. The engine's Tick sets it; everything else reads it.

namespace engine {

namespace detail {
class RoutineScheduler;
}

class Time {
  public:
    // Scaled seconds of this frame (the fixed delta during fixed updates).
    static float deltaTime() { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    static float unscaledDeltaTime() { return unscaledDeltaTime_; }
    static float fixedDeltaTime() { return fixedDeltaTime_; }
    // Ignored unless positive.
    static void SetFixedDeltaTime(float seconds) {
        if (seconds > 0.f)
            fixedDeltaTime_ = seconds;
    }
    // The most game time one frame's fixed steps catch up on; the rest is dropped so that
    // a long stall (a paused process, a debugger) does not freeze the game in fixed steps.
    static float maximumDeltaTime() { return maximumDeltaTime_; }
    // Ignored unless positive.
    static void SetMaximumDeltaTime(float seconds) {
        if (seconds > 0.f)
            maximumDeltaTime_ = seconds;
    }
    static float timeScale() { return timeScale_; }
    // Negative scales are treated as zero.
    static void SetTimeScale(float scale) { timeScale_ = scale > 0.f ? scale : 0.f; }
    // Scaled seconds since the start (or the last engine reset), as of this frame.
    static float time() { return static_cast<float>(time_); }
    static float unscaledTime() { return static_cast<float>(unscaledTime_); }
    // Wall-clock seconds since the process started.
    static float realtimeSinceStartup();
    // Frames completed so far (the first frame runs with 0).
    static int frameCount() { return frameCount_; }

  private:
    friend class Engine;
    friend class detail::RoutineScheduler;

    static inline float deltaTime_ = 0.f;
    static inline float unscaledDeltaTime_ = 0.f;
    static inline float fixedDeltaTime_ = 0.02f;
    static inline float timeScale_ = 1.f;
    static inline float maximumDeltaTime_ = 1.f;
    static inline double time_ = 0.0;
    static inline double unscaledTime_ = 0.0;
    static inline int frameCount_ = 0;
    static inline bool inFixedStep_ = false;
};

}  // namespace engine
