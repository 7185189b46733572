#include "platform/tween/TweenManager.h"

#include <algorithm>

#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/FrameProbe.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"

namespace engine::tween {

namespace {

class TweenRunner final : public Component {
  public:
    static inline Weak<TweenRunner> instance;

  protected:
    void Update() override {
        TweenManager::Get().Update(Time::deltaTime(), Time::unscaledDeltaTime());
    }
    void OnDestroy() override { TweenManager::Get().KillAll(); }
};

}  // namespace

TweenManager& TweenManager::Get() {
    static TweenManager manager;
    return manager;
}

void TweenManager::EnsureRunner() {
    if (TweenRunner::instance)
        return;
    SceneObject* object = SceneObject::Create("TweenRunner");
    Engine::DontDestroyOnLoad(object);
    TweenRunner::instance = object->AddComponent<TweenRunner>();
}

void TweenManager::AddTween(std::shared_ptr<Tween> tween) {
    if (!tween)
        return;
    EnsureRunner();
    added_.push_back(std::move(tween));
}

void TweenManager::Remove(const Tween* tween) {
    const auto same = [tween](const std::shared_ptr<Tween>& held) { return held.get() == tween; };
    std::erase_if(added_, same);
    // During a pass the slot is emptied, so the pass's index stays right.
    for (auto& held : running_)
        if (held.get() == tween)
            held.reset();
    if (!updating_)
        std::erase(running_, nullptr);
}

void TweenManager::Update(float scaledSeconds, float unscaledSeconds) {
    if (running_.empty() && added_.empty())
        return;
    ProbeSpan span(ProbeKind::Tween);
    updating_ = true;
    constexpr size_t kPrefetchAhead = 8;
    for (size_t i = 0; i < running_.size(); ++i) {
        // Tweens and their targets lie apart in memory; fetching a few ahead (the tween
        // first, its target once the tween is near) hides most of the misses.
        if (i + 2 * kPrefetchAhead < running_.size())
            __builtin_prefetch(running_[i + 2 * kPrefetchAhead].get());
        if (i + kPrefetchAhead < running_.size() && running_[i + kPrefetchAhead])
            running_[i + kPrefetchAhead]->PrefetchTarget();
        Tween* tween = running_[i].get();
        if (tween && !tween->Advance(tween->unscaledTime() ? unscaledSeconds : scaledSeconds))
            running_[i].reset();
    }
    updating_ = false;
    std::erase(running_, nullptr);
    running_.insert(running_.end(), std::make_move_iterator(added_.begin()),
                    std::make_move_iterator(added_.end()));
    added_.clear();
}

void TweenManager::KillAll() {
    std::vector<std::shared_ptr<Tween>> all;
    all.swap(running_);
    all.insert(all.end(), added_.begin(), added_.end());
    added_.clear();
    for (const auto& tween : all)
        if (tween)
            tween->Kill();
}

}  // namespace engine::tween
