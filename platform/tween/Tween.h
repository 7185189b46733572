#pragma once
// A tween: something that changes over `duration` seconds after an optional delay,
// shaped by an ease, repeated for a number of loops (−1: without end) that restart or
// go back and forth (yoyo). The tween manager advances running tweens every frame in
// scaled time, or unscaled time on request. Its start callback runs once its delay is
// over, its step callback once for each frame in which loops were completed. A tween
// ends by completing (its completion callback runs once) or by being killed (no
// callback). A tween with a
// target object stops quietly, without its callback, once the target is destroyed.
// Main thread only.

#include <limits>
#include <memory>

#include "platform/engine/Callback.h"
#include "platform/engine/Object.h"
#include "platform/tween/Ease.h"

namespace engine::tween {

enum class LoopType { Restart, Yoyo };

using TweenCallback = Callback<void()>;

class Tween : public std::enable_shared_from_this<Tween> {
  public:
    static constexpr float kInfinite = std::numeric_limits<float>::infinity();

    explicit Tween(float duration);
    virtual ~Tween() = default;
    Tween(const Tween&) = delete;
    Tween& operator=(const Tween&) = delete;

    float duration() const { return duration_; }
    float delay() const { return delay_; }
    int loops() const { return loops_; }
    LoopType loopType() const { return loopType_; }
    Ease ease() const { return ease_; }
    bool unscaledTime() const { return unscaledTime_; }
    // Delay plus every loop; infinite for endless loops.
    float fullDuration() const;
    // Seconds since the tween first ran, delay included.
    float elapsed() const { return elapsed_; }
    int completedLoops() const;

    // Setters return the tween for chaining. A loop count below −1 or of 0 counts as 1.
    Tween& SetEase(Ease ease);
    Tween& SetLoops(int loops, LoopType type = LoopType::Restart);
    Tween& SetDelay(float seconds);
    Tween& SetUpdate(bool unscaledTime);
    Tween& OnComplete(TweenCallback callback);
    Tween& OnStart(TweenCallback callback);
    Tween& OnStepComplete(TweenCallback callback);
    // The object whose destruction stops the tween quietly.
    Tween& SetTarget(const Object* target);

    // Running: neither completed nor killed, nor paused.
    bool isPlaying() const { return !completed_ && !killed_ && !paused_; }
    bool isActive() const { return !completed_ && !killed_; }
    bool isComplete() const { return completed_; }
    void Pause() { paused_ = true; }
    void Play() { paused_ = false; }
    // Stops the tween. With complete, it first jumps to its end and runs its completion
    // callback (an endless tween ends where its current loop would).
    void Kill(bool complete = false);

    // Advances by `seconds`; false once the tween has ended. The manager and sequences
    // call it; paused tweens do not move.
    bool Advance(float seconds);
    // Asks the memory system for what the next Advance reads besides the tween itself.
    void PrefetchTarget() const { __builtin_prefetch(targetAlive_.get()); }
    // Puts the tween at `seconds` since its start (delay included), completing it when
    // that is at or past its end.
    void GoTo(float seconds);

  protected:
    // Captures the start values; runs once, when the delay is over.
    virtual void Begin() {}
    // Shows the state `share` (0 to 1) of the way through one loop, `loop` counting
    // loops from 0.
    virtual void Render(float share, int loop) = 0;
    // Whether the target is gone (the tween then ends quietly).
    bool targetLost() const { return hasTarget_ && !(targetAlive_ && *targetAlive_); }
    // Sequences end their children together with themselves.
    virtual void OnEnded() {}
    // The eased progress at `share` of a loop, for the loop's direction.
    float EasedShare(float share, int loop) const {
        if (loopType_ == LoopType::Yoyo && (loop & 1))
            share = 1.f - share;
        return Evaluate(ease_, share);
    }

  private:
    // Back to its start but with its start values kept, for a sequence that plays it again.
    void Rewind() {
        completed_ = false;
        elapsed_ = 0.f;
        reportedLoops_ = 0;
    }
    void Complete();
    // Runs the step callback when loops were completed since it last ran.
    void ReportLoops();
    // Takes its own copy: the callback may replace or drop the one it was given.
    static void RunCallback(TweenCallback callback);

    float duration_;
    float inverseDuration_;  // 0 for a tween of no duration
    float delay_ = 0.f;
    int loops_ = 1;
    LoopType loopType_ = LoopType::Restart;
    Ease ease_ = Ease::OutQuad;
    bool unscaledTime_ = false;
    float elapsed_ = 0.f;
    bool begun_ = false;
    bool completed_ = false;
    bool killed_ = false;
    bool paused_ = false;
    bool hasTarget_ = false;
    std::shared_ptr<const bool> targetAlive_;
    TweenCallback onComplete_;
    TweenCallback onStart_;
    TweenCallback onStep_;
    int reportedLoops_ = 0;  // completed loops the step callback was told of

    friend class Sequence;
};

}  // namespace engine::tween
