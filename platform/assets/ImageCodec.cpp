#include "platform/assets/ImageCodec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

void FlipRows(std::vector<std::uint8_t>& rgba, int width, int height) {
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(rgba.begin() + top * stride, rgba.begin() + (top + 1) * stride,
                         rgba.begin() + bottom * stride);
}

// The JPEG decoder builds its Huffman tables without checking that a table declares
// at most 256 codes, and writes past them otherwise. This walks the segments the way
// the decoder does and refuses such a table before decoding.
bool JpegHuffmanTablesFit(std::span<const std::uint8_t> bytes) {
    auto at = [&](std::size_t i) -> unsigned {
        return i < bytes.size() ? bytes[i] : 0;
    };                  // 0 past the end, as the decoder reads
    std::size_t i = 2;  // after the start-of-image marker
    while (i + 1 < bytes.size()) {
        const unsigned marker = bytes[i + 1];
        if (bytes[i] != 0xFF || marker == 0xFF) {  // entropy-coded data or a fill byte
            ++i;
            continue;
        }
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 ||
            (marker >= 0xD0 && marker <= 0xD7)) {
            i += 2;  // stuffed byte, or a marker without a length
            continue;
        }
        if (marker == 0xD9)
            return true;  // end of image
        const std::size_t length = at(i + 2) << 8 | at(i + 3);
        if (marker == 0xC4) {
            long remaining = static_cast<long>(length) - 2;
            std::size_t p = i + 4;
            while (remaining > 0) {
                ++p;  // table class and id; the decoder checks them itself
                unsigned codes = 0;
                for (int k = 0; k < 16; ++k)
                    codes += at(p++);
                if (codes > 256)
                    return false;
                p += codes;
                remaining -= 17 + static_cast<long>(codes);
            }
        }
        i += 2 + length;
    }
    return true;
}

// The decoder's failure code in words, with the code itself when it is plain text.
std::string FailureInWords() {
    static const std::pair<std::string_view, std::string_view> kWords[] = {
        {"outofdata", "the data ends early"},
        {"not enough pixels", "the data ends early"},
        {"bad dist", "damaged compressed data"},
        {"bad codelengths", "damaged compressed data"},
        {"bad huffman code", "damaged compressed data"},
        {"bad sizes", "damaged compressed data"},
        {"bad zlib header", "damaged compressed data"},
        {"no IDAT", "no image data"},
        {"first not IHDR", "a damaged header"},
        {"bad IHDR len", "a damaged header"},
        {"unknown image type", "a damaged header"},
    };
    const char* reason = stbi_failure_reason();
    std::string code;
    for (const char* c = reason; c && *c && code.size() < 40; ++c)
        if (*c >= 0x20 && *c < 0x7F)
            code += *c;
    for (const auto& [known, words] : kWords)
        if (code == known)
            return std::string(words) + " (" + code + ")";
    return code.empty() ? std::string("damaged data") : "damaged data (" + code + ")";
}

void AppendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

ImageDecodeResult DecodeImage(std::span<const std::uint8_t> bytes) {
    const bool png = StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    const bool jpeg = StartsWith(bytes, {0xFF, 0xD8, 0xFF});
    if (!png && !jpeg)
        return {std::nullopt, "not a readable PNG or JPEG image: it starts like neither"};
    const std::string refused = png ? "not a readable PNG image: " : "not a readable JPEG image: ";
    if (jpeg && !JpegHuffmanTablesFit(bytes))
        return {std::nullopt, refused + "a damaged Huffman table"};
    if (bytes.size() > INT_MAX)
        return {std::nullopt, refused + "over 2 GiB"};
    const auto* data = bytes.data();
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(data, size, &width, &height, &channels))
        return {std::nullopt, refused + FailureInWords()};
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension)
        return {std::nullopt, refused + std::to_string(width) + "x" + std::to_string(height) +
                                  " pixels (at most " + std::to_string(kMaxImageDimension) +
                                  " a side)"};
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(data, size, &width, &height, &channels, 4), stbi_image_free);
    if (!pixels)
        return {std::nullopt, refused + FailureInWords()};
    RgbaImage image{width, height, {}};
    image.rgba.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) * height * 4);
    FlipRows(image.rgba, width, height);
    return {std::move(image), {}};
}

std::vector<std::uint8_t> EncodePng(const RgbaImage& image) {
    std::vector<std::uint8_t> topFirst = image.rgba;
    FlipRows(topFirst, image.width, image.height);
    std::vector<std::uint8_t> out;
    if (!stbi_write_png_to_func(AppendBytes, &out, image.width, image.height, 4, topFirst.data(),
                                image.width * 4))
        out.clear();
    return out;
}

}  // namespace engine
