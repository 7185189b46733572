#pragma once
// Encodes test sounds as Ogg Vorbis in memory (libvorbisenc, a test-only tool), so the
// repository holds no audio files.

#include <cstdint>
#include <vector>

namespace audiotest {

// Interleaved samples (-1 to 1) at `frequency` as an Ogg Vorbis file, quality 0.6.
std::vector<std::uint8_t> EncodeVorbis(const std::vector<float>& samples, int channels,
                                       int frequency);

}  // namespace audiotest
