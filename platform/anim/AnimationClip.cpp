#include "platform/anim/AnimationClip.h"

#include <memory>

namespace engine {

AnimationClip* AnimationClip::Create(std::string name, float length) {
    return AssetStore::Adopt(std::make_unique<AnimationClip>(std::move(name), length));
}

RuntimeAnimatorController* RuntimeAnimatorController::Create(std::string name,
                                                             std::vector<AnimationClip*> clips) {
    std::vector<Weak<AnimationClip>> held(clips.begin(), clips.end());
    return AssetStore::Adopt(
        std::make_unique<RuntimeAnimatorController>(std::move(name), std::move(held)));
}

std::vector<AnimationClip*> RuntimeAnimatorController::animationClips() const {
    std::vector<AnimationClip*> alive;
    for (const auto& clip : clips_)
        if (clip)
            alive.push_back(clip.get());
    return alive;
}

AnimatorOverrideController* AnimatorOverrideController::Create(std::string name,
                                                               RuntimeAnimatorController* base) {
    return AssetStore::Adopt(std::make_unique<AnimatorOverrideController>(std::move(name), base));
}

void AnimatorOverrideController::SetOverride(AnimationClip* replaced, AnimationClip* overriding) {
    for (auto& [from, to] : overrides_)
        if (replaced && from.get() == replaced) {
            to = overriding;
            return;
        }
    overrides_.emplace_back(replaced, overriding);
}

void AnimatorOverrideController::GetOverrides(std::vector<Override>& overrides) const {
    overrides.clear();
    for (const auto& [from, to] : overrides_)
        overrides.emplace_back(from.get(), to.get());
}

std::vector<AnimationClip*> AnimatorOverrideController::animationClips() const {
    std::vector<AnimationClip*> clips =
        base_ ? base_->animationClips() : std::vector<AnimationClip*>{};
    for (AnimationClip*& clip : clips)
        for (const auto& [from, to] : overrides_)
            if (from.get() == clip && to)
                clip = to.get();
    return clips;
}

}  // namespace engine
