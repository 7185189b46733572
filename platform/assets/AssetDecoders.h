#pragma once
// How each bundle entry type becomes an asset. Decoding runs in two steps so the
// heavy part can run on the loader thread: Prepare (any thread) checks and decodes
// the payload and returns a finisher, which makes the asset on the main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"

namespace engine {

class AssetBundle;

using AssetFinisher = std::function<std::unique_ptr<Asset>(AssetBundle& bundle)>;

struct AssetDecoder {
    const AssetType* type;
    // Throws std::runtime_error with the reason when the payload is damaged.
    AssetFinisher (*prepare)(std::string name, std::span<const std::uint8_t> payload);
};

// The decoder of an entry type name ("Texture2D", "Sprite", "AudioClip", "TextAsset",
// "Font", "Prefab", "SceneAsset"); nullptr for a type this engine does not know.
const AssetDecoder* FindAssetDecoder(std::string_view typeName);

}  // namespace engine
