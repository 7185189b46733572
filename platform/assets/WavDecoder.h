#pragma once
// Reads RIFF/WAVE files holding 8-bit unsigned or 16-bit signed PCM.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct WavData {
    int channels = 0;
    int frequency = 0;
    int bitsPerSample = 0;
    std::vector<float> samples;  // interleaved, -1 to 1

    int frameCount() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
};

struct WavParseResult {
    std::optional<WavData> wav;
    std::string error;  // empty on success
};

WavParseResult ParseWav(std::span<const std::uint8_t> bytes);

}  // namespace engine
