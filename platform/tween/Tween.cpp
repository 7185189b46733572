#include "platform/tween/Tween.h"

#include <cmath>
#include <exception>

#include "platform/engine/Log.h"

namespace engine::tween {

Tween::Tween(float duration)
    : duration_(std::isfinite(duration) && duration > 0.f ? duration : 0.f) {}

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
    return static_cast<int>(std::floor(played / duration_));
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

Tween& Tween::OnComplete(TweenCallback callback) {
    onComplete_ = std::move(callback);
    return *this;
}

Tween& Tween::SetTarget(const Object* target) {
    hasTarget_ = target != nullptr;
    targetAlive_ = target ? target->aliveToken() : nullptr;
    return *this;
}

float Tween::EasedShare(float position, int loop) const {
    float share = duration_ > 0.f ? position / duration_ : 1.f;
    if (loopType_ == LoopType::Yoyo && loop % 2 == 1)
        share = 1.f - share;
    return Evaluate(ease_, share);
}

void Tween::RunCallback(const TweenCallback& callback) {
    if (!callback)
        return;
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
            Render(duration_, completedLoops());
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
    }
    if (loops_ >= 0 && elapsed_ >= fullDuration()) {
        Render(duration_, loops_ - 1);
        Complete();
        return;
    }
    const float played = elapsed_ - delay_;
    const int loop = duration_ > 0.f ? static_cast<int>(std::floor(played / duration_)) : 0;
    Render(played - static_cast<float>(loop) * duration_, loop);
}

void Tween::Complete() {
    completed_ = true;
    OnEnded();
    RunCallback(onComplete_);
}

}  // namespace engine::tween
