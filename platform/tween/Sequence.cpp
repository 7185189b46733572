#include "platform/tween/Sequence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "platform/tween/TweenManager.h"

namespace engine::tween {

void Sequence::Place(float start, std::shared_ptr<Tween> tween, TweenCallback callback) {
    if (tween) {
        if (tween.get() == this || !tween->isActive())
            return;
        TweenManager::Get().Remove(tween.get());
        if (tween->loops() < 0)
            tween->SetLoops(1, tween->loopType());
    }
    items_.push_back({start, std::move(tween), std::move(callback), placed_++});
    Stretch(EndOf(items_.back()));
}

float Sequence::EndOf(const Item& item) const {
    return item.tween ? item.start + item.tween->fullDuration() : item.start;
}

void Sequence::Stretch(float end) {
    duration_ = std::max(duration_, end);
    inverseDuration_ = duration_ > 0.f ? 1.f / duration_ : 0.f;
}

Sequence& Sequence::Append(const std::shared_ptr<Tween>& tween) {
    lastTweenStart_ = duration_;
    Place(duration_, tween, {});
    return *this;
}

Sequence& Sequence::Join(const std::shared_ptr<Tween>& tween) {
    Place(lastTweenStart_, tween, {});
    return *this;
}

Sequence& Sequence::Insert(float time, const std::shared_ptr<Tween>& tween) {
    Place(std::max(time, 0.f), tween, {});
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    if (std::isfinite(seconds) && seconds > 0.f)
        Stretch(duration_ + seconds);
    return *this;
}

Sequence& Sequence::AppendCallback(TweenCallback callback) {
    Place(duration_, nullptr, std::move(callback));
    return *this;
}

Sequence& Sequence::InsertCallback(float time, TweenCallback callback) {
    Place(std::max(time, 0.f), nullptr, std::move(callback));
    return *this;
}

void Sequence::Render(float share, int loop) {
    const float end = duration();
    const bool backward = loopType() == LoopType::Yoyo && loop % 2 == 1;
    const float to = EasedShare(share, loop) * end;
    // A loop begun since the last frame: first play the rest of the one before.
    if (loop != loop_) {
        if (loop_ >= 0 && position_ >= 0.f) {
            const bool wasBackward = loopType() == LoopType::Yoyo && loop_ % 2 == 1;
            Play(position_, wasBackward ? 0.f : end);
        }
        loop_ = loop;
        position_ = backward ? end + 1.f : -1.f;  // before the loop's first instant
    }
    Play(position_, to);
    position_ = to;
}

void Sequence::Play(float from, float to) {
    // Children first, so callbacks see them at the new time. Any callback (a child's
    // completion included) may place more items and so move the vector: walk it by
    // index and hold what the call needs.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::shared_ptr<Tween> child = items_[i].tween;
        const float start = items_[i].start;
        if (!child || child->killed_)
            continue;
        // A child not reached yet reads its start values only once it is.
        if (to < start && !child->begun_)
            continue;
        const float local = std::clamp(to - start, 0.f, child->fullDuration());
        if (child->completed_ && local < child->fullDuration())
            child->Rewind();
        child->GoTo(local);
    }
    std::vector<std::size_t> crossed;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Item& item = items_[i];
        if (item.tween)
            continue;
        const bool passed = from < to ? (item.start > from && item.start <= to)
                                      : (item.start < from && item.start >= to);
        if (passed)
            crossed.push_back(i);
    }
    std::stable_sort(crossed.begin(), crossed.end(), [&](std::size_t a, std::size_t b) {
        if (items_[a].start != items_[b].start)
            return from < to ? items_[a].start < items_[b].start
                             : items_[a].start > items_[b].start;
        return items_[a].order < items_[b].order;
    });
    for (const std::size_t index : crossed)
        if (isActive())  // a callback may kill the sequence
            RunCallback(items_[index].callback);
}

void Sequence::OnEnded() {
    if (isComplete())
        return;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (const std::shared_ptr<Tween> child = items_[i].tween)
            child->Kill();
}

}  // namespace engine::tween
