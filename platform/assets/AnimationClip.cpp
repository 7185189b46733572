#include "platform/assets/AnimationClip.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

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

AnimationClip* RuntimeAnimatorController::Own(std::unique_ptr<AnimationClip> clip) {
    owned_.push_back(std::move(clip));
    return owned_.back().get();
}

void RuntimeAnimatorController::OnObjectDestroyed() {
    for (const auto& clip : owned_)
        clip->Destroy();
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

namespace {

using Json = nlohmann::json;

ClipDescription ReadClip(const Json& clip) {
    if (!clip.is_object() || !clip.contains("name") || !clip["name"].is_string() ||
        clip["name"].get<std::string>().empty())
        throw std::runtime_error("a clip needs a non-empty \"name\"");
    if (!clip.contains("length") || !clip["length"].is_number() ||
        !std::isfinite(clip["length"].get<double>()) || clip["length"].get<double>() < 0.0)
        throw std::runtime_error("clip \"" + clip["name"].get<std::string>() +
                                 "\" needs a \"length\" of zero or more seconds");
    return {clip["name"].get<std::string>(), static_cast<float>(clip["length"].get<double>())};
}

}  // namespace

ControllerParseResult ParseControllerDescription(std::span<const std::uint8_t> payload) {
    const Json json = Json::parse(payload.begin(), payload.end(), nullptr, false);
    if (!json.is_object())
        return {std::nullopt, "a controller description must be a JSON object"};
    ControllerDescription description;
    try {
        for (const auto& [key, value] : json.items())
            if (key != "clips" && key != "base" && key != "overrides")
                throw std::runtime_error("unknown member \"" + key + "\"");
        if (json.contains("clips")) {
            if (!json["clips"].is_array())
                throw std::runtime_error("\"clips\" must be an array");
            for (const Json& clip : json["clips"])
                description.clips.push_back(ReadClip(clip));
        }
        if (json.contains("base")) {
            if (!json["base"].is_string() || json["base"].get<std::string>().empty())
                throw std::runtime_error("\"base\" must name a controller");
            description.base = json["base"].get<std::string>();
        }
        if (json.contains("overrides")) {
            if (description.base.empty() || !json["overrides"].is_array())
                throw std::runtime_error("\"overrides\" needs a \"base\" and must be an array");
            for (const Json& pair : json["overrides"]) {
                if (!pair.is_object() || !pair.contains("replaced") ||
                    !pair["replaced"].is_string() || !pair.contains("clip"))
                    throw std::runtime_error("an override needs \"replaced\" and \"clip\"");
                std::optional<ClipDescription> clip;
                if (!pair["clip"].is_null())
                    clip = ReadClip(pair["clip"]);
                description.overrides.emplace_back(pair["replaced"].get<std::string>(), clip);
            }
        }
    } catch (const std::runtime_error& error) {
        return {std::nullopt, error.what()};
    }
    if (!description.base.empty() && !description.clips.empty())
        return {std::nullopt, "an override controller takes its clips from its base"};
    return {std::move(description), {}};
}

}  // namespace engine
