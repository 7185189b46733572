#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/engine/FrameProbe.h"
#include "platform/engine/Log.h"

namespace engine::tween {

Tween::Tween(float duration)
    : duration_(std::isfinite(duration) && duration > 0.f ? duration : 0.f),
      inverseDuration_(duration_ > 0.f ? 1.f / duration_ : 0.f) {}

float Tween::fullDuration() const {
    if (loops_ < 0)
        return kInfinite;
    return delay_ + duration_ * static_cast<float>(loops_);
}

int Tween::completedLoops() const {
    if (completed_)
        return loops_;
    const float played = elapsed_ - delay_;
    if (played <= 0.f || duration_ <= 0.f)
        return 0;
    // Capped like Render's loop index: a tween left running for ages stays in range.
    return static_cast<int>(std::min(std::floor(played / duration_), 1e9f));
}

Tween& Tween::SetEase(Ease ease) {
    ease_ = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    loops_ = loops == -1 ? -1 : (loops < 1 ? 1 : loops);
    loopType_ = type;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    delay_ = std::isfinite(seconds) && seconds > 0.f ? seconds : 0.f;
    return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
    unscaledTime_ = unscaledTime;
    return *this;
}

Tween& Tween::OnStart(TweenCallback callback) {
    onStart_ = std::move(callback);
    return *this;
}

Tween& Tween::OnStepComplete(TweenCallback callback) {
    onStep_ = std::move(callback);
    return *this;
}

Tween& Tween::OnComplete(TweenCallback callback) {
    onComplete_ = std::move(callback);
    return *this;
}

Tween& Tween::SetTarget(const Object* target) {
    hasTarget_ = target != nullptr;
    targetAlive_ = target ? target->aliveToken() : nullptr;
    return *this;
}

void Tween::RunCallback(TweenCallback callback) {
    if (!callback)
        return;
    ProbeSpan span(ProbeKind::Tween);
    try {
        callback();
    } catch (const std::exception& error) {
        Log::Exception(error.what(), "in a tween callback");
    }
}

void Tween::Kill(bool complete) {
    if (!isActive())
        return;
    if (complete) {
        if (loops_ < 0) {
            Render(1.f, completedLoops());
            completed_ = true;
            OnEnded();
            RunCallback(onComplete_);
            return;
        }
        GoTo(fullDuration());
        return;
    }
    killed_ = true;
    OnEnded();
}

bool Tween::Advance(float seconds) {
    if (!isActive())
        return false;
    if (paused_)
        return true;
    if (std::isfinite(seconds) && seconds > 0.f)
        GoTo(elapsed_ + seconds);
    return isActive();
}

void Tween::GoTo(float seconds) {
    if (!isActive())
        return;
    if (targetLost()) {
        killed_ = true;
        OnEnded();
        return;
    }
    elapsed_ = seconds < 0.f ? 0.f : seconds;
    if (elapsed_ < delay_)
        return;
    if (!begun_) {
        begun_ = true;
        Begin();
        RunCallback(onStart_);  // which may kill the tween or destroy its target
        if (!isActive() || targetLost())
            return;
    }
    if (loops_ >= 0 && elapsed_ >= fullDuration()) {
        Render(1.f, loops_ - 1);
        ReportLoops();
        if (isActive())
            Complete();
        return;
    }
    if (duration_ <= 0.f) {  // an endless tween of no duration stays at its end
        Render(1.f, 0);
        return;
    }
    const float cycles = (elapsed_ - delay_) * inverseDuration_;
    const float loop = std::floor(cycles);
    // Capped so that a tween left running for ages still counts in range.
    Render(cycles - loop, static_cast<int>(std::min(loop, 1e9f)));
    ReportLoops();
}

void Tween::ReportLoops() {
    const int loops = completedLoops();
    if (loops <= reportedLoops_)
        return;
    reportedLoops_ = loops;
    RunCallback(onStep_);
}

void Tween::Complete() {
    completed_ = true;
    OnEnded();
    RunCallback(onComplete_);
}

}  // namespace engine::tween
