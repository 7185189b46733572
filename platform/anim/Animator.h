#pragma once
// The animation controller component: plays clips through its runtime controller (a
// plain or an override controller). This engine keeps the controller and the playing
// state; clips carry a name and a length, no curves.

#include <string>

#include "platform/assets/AnimationClip.h"
#include "platform/engine/Component.h"

namespace engine {

class Animator final : public Component {
  public:
    static constexpr const char* kTypeName = "Engine.Animator";
    std::string_view TypeName() const override { return kTypeName; }

    // The controller, or nullptr (also once it has been destroyed).
    RuntimeAnimatorController* runtimeAnimatorController() const { return controller_.get(); }
    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller) {
        controller_ = controller;
    }
    float speed() const { return speed_; }
    void SetSpeed(float speed) { speed_ = speed; }
    // Starts the controller's clip named `state` from its beginning; false when the
    // controller has no such clip.
    bool Play(const std::string& state);
    // The clip playing, or nullptr; seconds into it.
    AnimationClip* currentClip() const { return current_.get(); }
    float currentTime() const { return time_; }

  protected:
    void Update() override;

  private:
    Weak<RuntimeAnimatorController> controller_;
    Weak<AnimationClip> current_;
    float speed_ = 1.f;
    float time_ = 0.f;
};

// Registers Animator with the component registry.
void RegisterAnimationComponents();

}  // namespace engine
