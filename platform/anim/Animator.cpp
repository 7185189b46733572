#include "platform/anim/Animator.h"

#include <cmath>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Time.h"

namespace engine {

bool Animator::Play(const std::string& state) {
    RuntimeAnimatorController* controller = controller_.get();
    if (!controller)
        return false;
    for (AnimationClip* clip : controller->animationClips())
        if (clip->name() == state) {
            current_ = clip;
            time_ = 0.f;
            return true;
        }
    return false;
}

void Animator::Update() {
    AnimationClip* clip = current_.get();
    if (!clip)
        return;
    time_ += Time::deltaTime() * speed_;
    // Clips loop; a clip of no length stays at its start.
    if (clip->length() > 0.f) {
        time_ = std::fmod(time_, clip->length());
        if (time_ < 0.f)
            time_ += clip->length();  // playing backwards
    } else
        time_ = 0.f;
}

void RegisterAnimationComponents() {
    ComponentRegistry::Register<Animator>(Animator::kTypeName);
}

}  // namespace engine
