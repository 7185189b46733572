// Feeds arbitrary bytes to the Ogg Vorbis clip decoder and to the streaming reader (the
// bytes of an audio clip in a bundle), which reads a few blocks, seeking forward and
// back. Input without the Ogg signature gets it put in front, so the fuzzer reaches the
// stream reader at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assets/VorbisDecoder.h"
#include "platform/assets/VorbisStream.h"

namespace {

void Decode(const std::vector<std::uint8_t>& bytes) {
    (void)engine::ParseVorbis(bytes);
    auto stream = engine::VorbisStream::Open(bytes, nullptr);
    if (!stream)
        return;
    std::vector<float> block(static_cast<std::size_t>(256) * stream->channels());
    for (int first : {0, stream->frames() / 2, 7, stream->frames() - 1})
        stream->Read(first, block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    if (!engine::LooksLikeOgg(bytes))
        bytes.insert(bytes.begin(), {'O', 'g', 'g', 'S'});
    Decode(bytes);
    return 0;
}
