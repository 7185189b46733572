#pragma once
// Lays a UTF-8 string out in lines for a font at a pixel size: breaks at "\n" and, when
// wrapping, before a word that would pass the box's width (a word wider than the box is
// broken between characters). Bytes that are not UTF-8 show as U+FFFD.

#include <string_view>
#include <vector>

#include "platform/render/Font.h"

namespace engine::render {

struct PlacedGlyph {
    char32_t codepoint = 0;
    float x = 0.f;  // pen position from the line's start, pixels
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0.f;  // to the end of the last glyph that is not a space
};

// The codepoints of `utf8`; never reads past its end.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

std::vector<TextLine> LayoutText(std::string_view utf8, Font& font, int pixelSize, float maxWidth,
                                 bool wrap);

}  // namespace engine::render
