#pragma once
// Runs the tweens: every frame it advances each running tween by the frame's scaled
// time (unscaled for tweens that ask) and lets go of those that have ended. A tween
// made during a frame's pass first moves in the next frame. The frame loop reaches the
// manager through a component on a hidden object "TweenRunner" that survives scene
// loads; it is made with the first tween, and destroying it (an engine reset) ends
// every tween. Main thread only.

#include <memory>
#include <vector>

#include "platform/tween/Tween.h"

namespace engine::tween {

class TweenManager {
  public:
    static TweenManager& Get();

    // Runs the tween from the next frame on; returns it.
    template <class T>
    std::shared_ptr<T> Add(std::shared_ptr<T> tween) {
        AddTween(tween);
        return tween;
    }
    // Stops running the tween (a sequence takes it over); it is not killed.
    void Remove(const Tween* tween);
    // Advances every running tween; the frame loop calls it.
    void Update(float scaledSeconds, float unscaledSeconds);
    // Kills every tween (without callbacks).
    void KillAll();
    // Tweens being run, the ones added this frame included.
    size_t runningCount() const { return running_.size() + added_.size(); }

  private:
    void AddTween(std::shared_ptr<Tween> tween);
    void EnsureRunner();

    std::vector<std::shared_ptr<Tween>> running_;
    std::vector<std::shared_ptr<Tween>> added_;
    bool updating_ = false;
};

}  // namespace engine::tween
