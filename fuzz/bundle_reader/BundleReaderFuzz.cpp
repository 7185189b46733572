// Feeds arbitrary bytes to the bundle reader and every accepted entry to the
// decoder of its type. Input that is not a bundle goes to every payload decoder
// directly, since the checksums keep mutated payloads from getting through a bundle.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/assets/BundleFile.h"
#include "platform/assets/ImageCodec.h"
#include "platform/assets/SceneDescription.h"
#include "platform/assets/WavDecoder.h"

namespace {

void DecodeAs(std::string_view type, std::span<const std::uint8_t> payload) {
    if (type == "Texture2D")
        (void)engine::DecodeImage(payload);
    else if (type == "AudioClip")
        (void)engine::ParseWav(payload);
    else if (type == "Sprite")
        (void)engine::ParseSpriteDescription(payload);
    else if (type == "Prefab")
        (void)engine::ParsePrefabDescription(payload);
    else if (type == "SceneAsset")
        (void)engine::ParseSceneDescription(payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    const bool bundle =
        size >= sizeof engine::BundleFile::kMagic &&
        std::memcmp(data, engine::BundleFile::kMagic, sizeof engine::BundleFile::kMagic) == 0;
    if (!bundle) {
        for (std::string_view type : {"Texture2D", "AudioClip", "Sprite", "Prefab", "SceneAsset"})
            DecodeAs(type, input);
        return 0;
    }
    auto result = engine::BundleFile::Parse(std::vector<std::uint8_t>(input.begin(), input.end()));
    if (result.file)
        for (const auto& entry : result.file->entries())
            DecodeAs(entry.type, result.file->Payload(entry));
    return 0;
}
