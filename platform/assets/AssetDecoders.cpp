#include "platform/assets/AssetDecoders.h"

#include <array>
#include <stdexcept>

#include "platform/assets/AnimationClip.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/FontAsset.h"
#include "platform/assets/FontFile.h"
#include "platform/assets/ImageCodec.h"
#include "platform/assets/Prefab.h"
#include "platform/assets/SceneAsset.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/WavDecoder.h"

namespace engine {
namespace {

// Finishers are std::function and so must be copyable: decoded data is shared.
template <class T>
std::shared_ptr<T> Share(T value) {
    return std::make_shared<T>(std::move(value));
}

AssetFinisher PrepareTexture(std::string name, std::span<const std::uint8_t> payload) {
    auto decoded = DecodeImage(payload);
    if (!decoded.image)
        throw std::runtime_error(decoded.error);
    auto image = Share(std::move(*decoded.image));
    return [name, image](AssetBundle&) {
        return std::make_unique<Texture2D>(name, std::move(*image));
    };
}

// A WAV or an Ogg Vorbis file, told apart by their first bytes (long Vorbis clips stream).
AssetFinisher PrepareClip(std::string name, std::span<const std::uint8_t> payload) {
    auto data = Share(DecodeClipData(payload));
    if (!data->wav && !data->stream)
        throw std::runtime_error(data->error);
    return [name, data](AssetBundle&) { return std::make_unique<AudioClip>(name, *data); };
}

AssetFinisher PrepareFont(std::string name, std::span<const std::uint8_t> payload) {
    FontCheckResult checked = CheckTrueTypeFont(payload);
    if (!checked.bytes)
        throw std::runtime_error(checked.error);
    auto bytes = Share(std::move(*checked.bytes));
    return [name, bytes](AssetBundle&) { return std::make_unique<FontAsset>(name, *bytes); };
}

AssetFinisher PrepareText(std::string name, std::span<const std::uint8_t> payload) {
    auto bytes = Share(std::vector<std::uint8_t>(payload.begin(), payload.end()));
    return [name, bytes](AssetBundle&) { return std::make_unique<TextAsset>(name, *bytes); };
}

AssetFinisher PreparePrefab(std::string name, std::span<const std::uint8_t> payload) {
    auto parsed = ParsePrefabDescription(payload);
    if (!parsed.node)
        throw std::runtime_error(parsed.error);
    auto node = Share(std::move(*parsed.node));
    return [name, node](AssetBundle&) { return std::make_unique<Prefab>(name, std::move(*node)); };
}

AssetFinisher PrepareScene(std::string name, std::span<const std::uint8_t> payload) {
    auto parsed = ParseSceneDescription(payload);
    if (!parsed.scene)
        throw std::runtime_error(parsed.error);
    auto scene = Share(std::move(*parsed.scene));
    return [name, scene](AssetBundle&) {
        return std::make_unique<SceneAsset>(name, std::move(*scene));
    };
}

AssetFinisher PrepareSprite(std::string name, std::span<const std::uint8_t> payload) {
    auto parsed = ParseSpriteDescription(payload);
    if (!parsed.sprite)
        throw std::runtime_error(parsed.error);
    SpriteDescription d = std::move(*parsed.sprite);
    return [name, d](AssetBundle& bundle) -> std::unique_ptr<Asset> {
        auto* texture = bundle.LoadAsset<Texture2D>(d.texture);
        if (!texture)
            throw std::runtime_error("sprite '" + name + "': texture '" + d.texture +
                                     "' is not in the bundle");
        Rect rect{d.rect[0], d.rect[1], d.rect[2], d.rect[3]};
        if (rect.width == 0 && rect.height == 0)
            rect = {0, 0, static_cast<float>(texture->width()),
                    static_cast<float>(texture->height())};
        return std::make_unique<Sprite>(name, texture, rect, Vector2{d.pivot[0], d.pivot[1]},
                                        d.pixelsPerUnit);
    };
}

// A plain controller owns the clips it lists; an override controller owns its overriding
// clips and finds its base, and the clips it replaces, in the same bundle.
AssetFinisher PrepareController(std::string name, std::span<const std::uint8_t> payload) {
    auto parsed = ParseControllerDescription(payload);
    if (!parsed.controller)
        throw std::runtime_error(parsed.error);
    auto d = Share(std::move(*parsed.controller));
    return [name, d](AssetBundle& bundle) -> std::unique_ptr<Asset> {
        const auto makeClip = [](const ClipDescription& clip) {
            return std::make_unique<AnimationClip>(clip.name, clip.length);
        };
        if (d->base.empty()) {
            auto controller = std::make_unique<RuntimeAnimatorController>(name);
            for (const ClipDescription& clip : d->clips)
                controller->AddClip(controller->Own(makeClip(clip)));
            return controller;
        }
        auto* base = bundle.LoadAsset<RuntimeAnimatorController>(d->base);
        if (!base)
            throw std::runtime_error("controller '" + name + "': base '" + d->base +
                                     "' is not in the bundle");
        auto controller = std::make_unique<AnimatorOverrideController>(name, base);
        for (const auto& [replacedName, overriding] : d->overrides) {
            AnimationClip* replaced = nullptr;
            for (AnimationClip* clip : base->animationClips())
                if (clip->name() == replacedName)
                    replaced = clip;
            if (!replaced)
                throw std::runtime_error("controller '" + name + "': base '" + d->base +
                                         "' has no clip '" + replacedName + "'");
            controller->SetOverride(replaced,
                                    overriding ? controller->Own(makeClip(*overriding)) : nullptr);
        }
        return controller;
    };
}

}  // namespace

const AssetDecoder* FindAssetDecoder(std::string_view typeName) {
    static const std::array<std::pair<std::string_view, AssetDecoder>, 8> decoders = {{
        {"Texture2D", {&Texture2D::StaticType(), PrepareTexture}},
        {"Sprite", {&Sprite::StaticType(), PrepareSprite}},
        {"AudioClip", {&AudioClip::StaticType(), PrepareClip}},
        {"TextAsset", {&TextAsset::StaticType(), PrepareText}},
        {"Font", {&FontAsset::StaticType(), PrepareFont}},
        {"Prefab", {&Prefab::StaticType(), PreparePrefab}},
        {"SceneAsset", {&SceneAsset::StaticType(), PrepareScene}},
        {"AnimatorController", {&RuntimeAnimatorController::StaticType(), PrepareController}},
    }};
    for (const auto& [name, decoder] : decoders)
        if (name == typeName)
            return &decoder;
    return nullptr;
}

}  // namespace engine
