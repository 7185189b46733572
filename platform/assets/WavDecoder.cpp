#include "platform/assets/WavDecoder.h"

#include <cstring>

#include "platform/assets/ByteCursor.h"

namespace engine {
namespace {

constexpr std::uint16_t kFormatPcm = 1;

struct Format {
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t frequency = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
};

WavParseResult Fail(std::string message) {
    return {std::nullopt, "wav: " + std::move(message)};
}

std::string FormatError(const Format& f) {
    if (f.tag != kFormatPcm)
        return "unsupported format tag " + std::to_string(f.tag) + " (only PCM)";
    if (f.bits != 8 && f.bits != 16)
        return "unsupported sample size " + std::to_string(f.bits) + " bits (8 or 16)";
    if (f.channels == 0 || f.frequency == 0)
        return "no channels or zero sample rate";
    if (f.blockAlign != f.channels * (f.bits / 8))
        return "block alignment " + std::to_string(f.blockAlign) + " does not match the format";
    return {};
}

std::vector<float> DecodeSamples(const Format& f, std::span<const std::uint8_t> data) {
    const std::size_t frames = data.size() / f.blockAlign;  // a partial last frame is dropped
    std::vector<float> samples(frames * f.channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (f.bits == 8) {
            samples[i] = (static_cast<int>(data[i]) - 128) / 128.0f;
        } else {
            auto raw = static_cast<std::int16_t>(data[2 * i] | data[2 * i + 1] << 8);
            samples[i] = raw / 32768.0f;
        }
    }
    return samples;
}

}  // namespace

WavParseResult ParseWav(std::span<const std::uint8_t> bytes) {
    ByteCursor cursor(bytes);
    if (cursor.remaining() < 12 || cursor.String(4) != "RIFF")
        return Fail("not a RIFF file");
    cursor.Skip(4);  // the RIFF size is often wrong; the chunks are bounded by the input instead
    if (cursor.String(4) != "WAVE")
        return Fail("not a WAVE file");

    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    while (cursor.remaining() >= 8 && !data) {
        const std::string id = cursor.String(4);
        const std::uint32_t size = cursor.U32();
        if (size > cursor.remaining())
            return Fail("chunk '" + id + "' runs past the end of the file");
        ByteCursor chunk(cursor.Bytes(size));
        if (size % 2 == 1 && cursor.remaining() > 0)
            cursor.Skip(1);  // chunks are padded to an even size
        if (id == "fmt ") {
            if (size < 16)
                return Fail("format chunk too short");
            Format f;
            f.tag = chunk.U16();
            f.channels = chunk.U16();
            f.frequency = chunk.U32();
            chunk.Skip(4);  // byte rate, implied by the rest
            f.blockAlign = chunk.U16();
            f.bits = chunk.U16();
            if (auto error = FormatError(f); !error.empty())
                return Fail(error);
            format = f;
        } else if (id == "data") {
            if (!format)
                return Fail("data chunk before the format chunk");
            data = chunk.Bytes(size);
        }
    }
    if (!format)
        return Fail("no format chunk");
    if (!data)
        return Fail("no data chunk");
    WavData wav;
    wav.channels = format->channels;
    wav.frequency = static_cast<int>(format->frequency);
    wav.bitsPerSample = format->bits;
    wav.samples = DecodeSamples(*format, *data);
    return {std::move(wav), {}};
}

}  // namespace engine
