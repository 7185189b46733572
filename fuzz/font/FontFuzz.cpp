// A font file from outside (a bundle's "Font" entry): the check either refuses it or
// passes bytes that the rasteriser reads without leaving them (the address sanitizer
// watches) while it lays out metrics, kerning and glyphs of every size below 64 pixels.
// The first two bytes choose the size and the first codepoint. Start from a real font:
//   tessel_fuzz_font -max_len=800000 corpus /usr/share/fonts/truetype/dejavu
#include <cstdint>
#include <span>
#include <vector>

#include "platform/assets/FontFile.h"
#include "platform/render/Font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    engine::FontCheckResult checked = engine::CheckTrueTypeFont({data, size});
    if (!checked.bytes)
        return 0;
    std::unique_ptr<engine::render::Font> font =
        engine::render::Font::FromBytes(std::move(*checked.bytes));
    if (!font)
        return 0;
    const int pixelSize = 1 + data[0] % 63;
    font->Metrics(pixelSize);
    const char32_t first = data[1] * 97u;
    for (char32_t c = first; c < first + 64; ++c) {
        font->GlyphOf(c, pixelSize);
        font->Kerning(c, c + 1, pixelSize);
    }
    return 0;
}
