#pragma once
// Reads Ogg Vorbis files into float samples (the same shape a WAV file gives). Outside
// bytes: the decoder never reads past them, and a file that would decode to more than
// kMaxVorbisSamples samples (or lies about its length) is refused.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/assets/WavDecoder.h"

namespace engine {

constexpr std::size_t kMaxVorbisSamples = std::size_t{1} << 25;  // 32 Mi floats, 128 MiB

// Whether the bytes start like an Ogg stream ("OggS").
bool LooksLikeOgg(std::span<const std::uint8_t> bytes);

// The decoded samples, or the reason the bytes are not a Vorbis file this reads
// (bitsPerSample is 0: Vorbis has no sample size).
WavParseResult ParseVorbis(std::span<const std::uint8_t> bytes);

}  // namespace engine
