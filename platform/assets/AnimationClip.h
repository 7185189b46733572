#pragma once
// Animation clips and the controllers an Animator plays them through. A runtime
// controller names its clips; an override controller puts clips of its own in place of
// clips of a base controller, as a list of (replaced clip, overriding clip) pairs in
// which either may be absent. All are assets: made in code they belong to the
// AssetStore (the Create functions); a controller loaded from a bundle (entry type
// "AnimatorController", see ParseControllerDescription) belongs to its bundle and owns
// the clips its description defines.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class AnimationClip final : public Asset {
  public:
    static const AssetType& StaticType() {
        static const AssetType type{"AnimationClip", &AssetType::Any()};
        return type;
    }
    const AssetType& type() const override { return StaticType(); }

    AnimationClip(std::string name, float length) : Asset(std::move(name)), length_(length) {}
    static AnimationClip* Create(std::string name, float length);

    // Seconds.
    float length() const { return length_; }

  private:
    float length_;
};

class RuntimeAnimatorController : public Asset {
  public:
    static const AssetType& StaticType() {
        static const AssetType type{"RuntimeAnimatorController", &AssetType::Any()};
        return type;
    }
    const AssetType& type() const override { return StaticType(); }

    explicit RuntimeAnimatorController(std::string name,
                                       std::vector<Weak<AnimationClip>> clips = {})
        : Asset(std::move(name)), clips_(std::move(clips)) {}
    static RuntimeAnimatorController* Create(std::string name, std::vector<AnimationClip*> clips);

    // The clips still alive.
    virtual std::vector<AnimationClip*> animationClips() const;
    // Keeps the clip for the controller's life (clips defined by a loaded description);
    // destroying the controller destroys them.
    AnimationClip* Own(std::unique_ptr<AnimationClip> clip);
    void AddClip(AnimationClip* clip) { clips_.emplace_back(clip); }

  protected:
    void OnObjectDestroyed() override;

  private:
    std::vector<Weak<AnimationClip>> clips_;
    std::vector<std::unique_ptr<AnimationClip>> owned_;
};

class AnimatorOverrideController final : public RuntimeAnimatorController {
  public:
    static const AssetType& StaticType() {
        static const AssetType type{"AnimatorOverrideController",
                                    &RuntimeAnimatorController::StaticType()};
        return type;
    }
    const AssetType& type() const override { return StaticType(); }

    using Override = std::pair<AnimationClip*, AnimationClip*>;  // (replaced, overriding)

    AnimatorOverrideController(std::string name, RuntimeAnimatorController* base)
        : RuntimeAnimatorController(std::move(name)), base_(base) {}
    static AnimatorOverrideController* Create(std::string name, RuntimeAnimatorController* base);

    RuntimeAnimatorController* runtimeAnimatorController() const { return base_.get(); }
    // Puts `overriding` (nullptr: nothing) in place of `replaced`; a pair with the same
    // replaced clip is updated.
    void SetOverride(AnimationClip* replaced, AnimationClip* overriding);
    // The pairs, in the order first set; a destroyed clip reads as absent.
    void GetOverrides(std::vector<Override>& overrides) const;
    // The base's clips, each replaced by its override when it has one.
    std::vector<AnimationClip*> animationClips() const override;

  private:
    Weak<RuntimeAnimatorController> base_;
    std::vector<std::pair<Weak<AnimationClip>, Weak<AnimationClip>>> overrides_;
};

// The JSON payload of a controller entry in a bundle. A plain controller lists its clips:
//   {"clips": [{"name": "walk", "length": 1.0}, {"name": "run", "length": 0.6}]}
// an override controller names its base (a controller of the same bundle) and its pairs,
// each overriding clip given in full, or null for none:
//   {"base": "hero", "overrides": [{"replaced": "walk", "clip": {"name": "walk_fast", "length":
//   0.8}}]}
struct ClipDescription {
    std::string name;
    float length = 0.f;
};
struct ControllerDescription {
    std::vector<ClipDescription> clips;
    std::string base;  // empty for a plain controller
    std::vector<std::pair<std::string, std::optional<ClipDescription>>> overrides;
};
struct ControllerParseResult {
    std::optional<ControllerDescription> controller;
    std::string error;
};
ControllerParseResult ParseControllerDescription(std::span<const std::uint8_t> payload);

}  // namespace engine
