#pragma once
// A sequence: tweens and callbacks placed on one timeline. Append puts a tween after
// everything so far, Join at the start of the last tween appended or joined, Insert at
// a given time; AppendInterval adds empty time; AppendCallback and InsertCallback
// place a callback. A tween placed in a sequence is driven by it alone (the manager
// no longer runs it); an endless tween counts as one loop there. The sequence is itself
// a tween: it has a delay, loops, an ease over its timeline and a completion callback.
// Callbacks run when the timeline passes their time in either direction, in time order
// (in the order placed among equal times); a callback at the very end runs before the
// sequence's completion callback.

#include <memory>
#include <vector>

#include "platform/tween/Tween.h"

namespace engine::tween {

class Sequence final : public Tween {
  public:
    Sequence() : Tween(0.f) { SetEase(Ease::Linear); }

    Sequence& Append(const std::shared_ptr<Tween>& tween);
    Sequence& Join(const std::shared_ptr<Tween>& tween);
    Sequence& Insert(float time, const std::shared_ptr<Tween>& tween);
    Sequence& AppendInterval(float seconds);
    Sequence& AppendCallback(TweenCallback callback);
    Sequence& InsertCallback(float time, TweenCallback callback);

  protected:
    void Render(float share, int loop) override;
    void OnEnded() override;

  private:
    struct Item {
        float start;
        std::shared_ptr<Tween> tween;  // or a callback
        TweenCallback callback;
        int order;
    };
    void Place(float start, std::shared_ptr<Tween> tween, TweenCallback callback);
    float EndOf(const Item& item) const;
    void Stretch(float end);
    // Shows the timeline at `to` coming from `from`: children placed, callbacks between run.
    void Play(float from, float to);

    std::vector<Item> items_;
    float lastTweenStart_ = 0.f;
    float position_ = -1.f;  // where the timeline was last shown, −1 before the first
    int loop_ = -1;
    int placed_ = 0;
};

}  // namespace engine::tween
