#include "platform/assets/VorbisDecoder.h"

#include <climits>
#include <memory>
#include <string>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace engine {

namespace {

constexpr int kMaxChannels = 8;
constexpr int kChunkFrames = 4096;

WavParseResult Fail(const std::string& message) {
    return {std::nullopt, "ogg vorbis: " + message};
}

struct CloseVorbis {
    void operator()(stb_vorbis* handle) const { stb_vorbis_close(handle); }
};

}  // namespace

bool LooksLikeOgg(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && bytes[0] == 'O' && bytes[1] == 'g' && bytes[2] == 'g' &&
           bytes[3] == 'S';
}

WavParseResult ParseVorbis(std::span<const std::uint8_t> bytes) {
    if (!LooksLikeOgg(bytes))
        return Fail("not an Ogg stream");
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return Fail("file too large");
    int error = 0;
    std::unique_ptr<stb_vorbis, CloseVorbis> vorbis(
        stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &error, nullptr));
    if (!vorbis)
        return Fail("cannot read the stream (error " + std::to_string(error) + ")");
    const stb_vorbis_info info = stb_vorbis_get_info(vorbis.get());
    if (info.channels < 1 || info.channels > kMaxChannels || info.sample_rate < 1 ||
        info.sample_rate > 384000)
        return Fail("unsupported layout: " + std::to_string(info.channels) + " channels at " +
                    std::to_string(info.sample_rate) + " Hz");
    WavData data;
    data.channels = info.channels;
    data.frequency = static_cast<int>(info.sample_rate);
    std::vector<float> chunk(static_cast<std::size_t>(kChunkFrames) * info.channels);
    for (;;) {
        const int frames = stb_vorbis_get_samples_float_interleaved(
            vorbis.get(), info.channels, chunk.data(), static_cast<int>(chunk.size()));
        if (frames <= 0)
            break;
        const std::size_t count = static_cast<std::size_t>(frames) * info.channels;
        if (data.samples.size() + count > kMaxVorbisSamples)
            return Fail("decodes to more than " + std::to_string(kMaxVorbisSamples) + " samples");
        data.samples.insert(data.samples.end(), chunk.begin(),
                            chunk.begin() + static_cast<std::ptrdiff_t>(count));
    }
    if (data.samples.empty())
        return Fail("no audio in the stream");
    return {std::move(data), {}};
}

}  // namespace engine
