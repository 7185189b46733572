// Two modes, chosen by the first byte:
// - the rest is text: it is decoded (every codepoint a valid scalar value) and laid out
//   with the default font at a size and width from the next bytes, plain and with its
//   rich-text tags read; every character is on some line, apart from spaces dropped at
//   breaks;
// - the rest gives a rectangle, an affine map, a UV rectangle and a tint as floats (any
//   bits, so also infinities and NaNs) and a small source: drawing into a small frame
//   must stay inside it (the address sanitizer watches) and leave its size alone.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/render/Rasterizer.h"
#include "platform/render/TextLayout.h"

namespace {

using namespace engine;
using namespace engine::render;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void LayOut(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return;
    Font* font = Font::Default();
    if (!font)
        return;
    const int pixelSize = 1 + data[0] % 64;
    const float width = static_cast<float>(data[1]) * 2.f;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::vector<char32_t> decoded = DecodeUtf8(text);
    std::size_t nonSpace = 0;
    for (char32_t c : decoded) {
        Check(c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF));
        nonSpace += c != U' ' && c != U'\n';
    }
    std::size_t placed = 0;
    for (const TextLine& line : LayoutText(text, *font, pixelSize, width, data[0] & 0x80))
        for (const PlacedGlyph& glyph : line.glyphs)
            placed += glyph.codepoint != U' ';
    Check(placed == nonSpace);
    // The same text with its rich-text tags read: every character left after the tags is
    // on some line, each glyph's style is one of the text's.
    const StyledText styled = ParseRichText(text, {pixelSize}, 1.5f);
    Check(styled.styleOf.size() == styled.codepoints.size() && !styled.styles.empty() &&
          styled.styles.size() <= kMaxStyles);
    nonSpace = 0;
    for (char32_t c : styled.codepoints)
        nonSpace += c != U' ' && c != U'\n';
    placed = 0;
    for (const TextLine& line : LayoutText(styled, *font, width, data[0] & 0x80))
        for (const PlacedGlyph& glyph : line.glyphs) {
            Check(glyph.style < styled.styles.size());
            placed += glyph.codepoint != U' ';
        }
    Check(placed == nonSpace);
}

void Draw(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kFloats = 4 + 6 + 4 + 4;
    if (size < kFloats * 4 + 2)
        return;
    float f[kFloats];
    std::memcpy(f, data, sizeof f);
    data += sizeof f;
    size -= sizeof f;
    const int width = 1 + data[0] % 4, height = 1 + data[1] % 4;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * height * 4, 200);
    PixelSource source{texels.data(), width, height, data[0] & 0x80 ? 1 : 4, (data[1] & 0x80) != 0};
    RgbaImage frame = MakeFrame(13, 7, {0.f, 0.f, 0.f, 0.5f});
    const Affine2D map{f[4], f[5], f[6], f[7], f[8], f[9]};
    DrawQuad(frame, map,
             {{f[0], f[1], f[2], f[3]}, {f[10], f[11], f[12], f[13]}, {f[14], f[15], f[16], f[17]}},
             source);
    Check(frame.width == 13 && frame.height == 7 && frame.rgba.size() == 13 * 7 * 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1)
        LayOut(data + 1, size - 1);
    else
        Draw(data + 1, size - 1);
    return 0;
}
