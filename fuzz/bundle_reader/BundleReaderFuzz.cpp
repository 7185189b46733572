// Feeds arbitrary bytes to the bundle reader and every accepted entry to the
// decoder of its type.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assets/BundleFile.h"
#include "platform/assets/ImageCodec.h"
#include "platform/assets/WavDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto result = engine::BundleFile::Parse(std::vector<std::uint8_t>(data, data + size));
    if (!result.file)
        return 0;
    for (const auto& entry : result.file->entries()) {
        auto payload = result.file->Payload(entry);
        if (entry.type == "Texture2D")
            (void)engine::DecodeImage(payload);
        else if (entry.type == "AudioClip")
            (void)engine::ParseWav(payload);
    }
    return 0;
}
