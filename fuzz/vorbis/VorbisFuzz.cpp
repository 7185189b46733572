// Feeds arbitrary bytes to the Ogg Vorbis clip decoder (the bytes of an audio clip in a
// bundle). Input without the Ogg signature gets it put in front, so the fuzzer reaches
// the stream reader at once.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/assets/VorbisDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (engine::LooksLikeOgg(bytes)) {
        (void)engine::ParseVorbis(bytes);
        return 0;
    }
    std::vector<std::uint8_t> signedBytes{'O', 'g', 'g', 'S'};
    signedBytes.insert(signedBytes.end(), bytes.begin(), bytes.end());
    (void)engine::ParseVorbis(signedBytes);
    return 0;
}
