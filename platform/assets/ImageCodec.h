#pragma once
// PNG and JPEG decoding to RGBA8, PNG encoding. Rows are stored bottom row first,
// so pixel (x, y) with y = 0 is the lowest row of the picture.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

struct ImageDecodeResult {
    std::optional<RgbaImage> image;
    std::string error;  // empty on success
};

// Images wider or taller than this are refused before any pixel memory is taken.
inline constexpr int kMaxImageDimension = 8192;

ImageDecodeResult DecodeImage(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodePng(const RgbaImage& image);

}  // namespace engine
