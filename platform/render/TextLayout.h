#pragma once
// Lays a UTF-8 string out in lines for a font: breaks at "\n" and, when wrapping, before a
// word that would pass the box's width (a word wider than the box is broken between
// characters). Bytes that are not UTF-8 show as U+FFFD.
//
// Rich text: the tags <b>...</b>, <i>...</i>, <color=#rrggbb>...</color> (or #rrggbbaa)
// and <size=N>...</size> (N from 1 to kMaxRichSize, in the text's font-size units) style
// what they enclose, nested in any depth; a closing tag ends the innermost open tag of
// its kind only when that is the innermost of all. Anything else that looks like a tag
// (an unknown name, a bad value, an unmatched closing tag, a tag longer than kMaxTagLength)
// is shown as it is written; a tag left open runs to the text's end.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/assets/Color.h"
#include "platform/engine/Math.h"
#include "platform/render/Font.h"

namespace engine::render {

// How a run of text looks.
struct TextStyle {
    int pixelSize = 14;
    Color color{1.f, 1.f, 1.f, 1.f};
    bool bold = false;
    bool italic = false;
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// Codepoints, each with the index of its style in `styles`.
struct StyledText {
    std::vector<char32_t> codepoints;
    std::vector<std::uint16_t> styleOf;
    std::vector<TextStyle> styles;
};

constexpr int kMaxRichSize = 500;
constexpr std::size_t kMaxTagLength = 32;
// Distinct styles of one text; tags past them are shown as written.
constexpr std::size_t kMaxStyles = 1024;

// The codepoints of `utf8`; never reads past its end.
std::vector<char32_t> DecodeUtf8(std::string_view utf8);

// `utf8` in the style `base`, tags not read.
StyledText PlainText(std::string_view utf8, const TextStyle& base);
// `utf8` with its rich-text tags read; a <size=N> is N * sizeScale pixels.
StyledText ParseRichText(std::string_view utf8, const TextStyle& base, float sizeScale);

// Pixels a bold glyph of `pixelSize` is widened by (drawn again that far to the right).
float BoldWidening(int pixelSize);
// How far an italic glyph leans: x moves by this much per pixel above the baseline.
constexpr float kItalicSlant = 0.2f;

struct PlacedGlyph {
    char32_t codepoint = 0;
    float x = 0.f;  // pen position from the line's start, pixels
    std::uint16_t style = 0;
};

struct TextLine {
    std::vector<PlacedGlyph> glyphs;
    float width = 0.f;   // to the end of the last glyph that is not a space
    float ascent = 0.f;  // of the line's largest size (its first style's when empty)
    float height = 0.f;  // line height of the line's largest size
};

std::vector<TextLine> LayoutText(const StyledText& text, Font& font, float maxWidth, bool wrap);
// Plain text of one size and colour.
std::vector<TextLine> LayoutText(std::string_view utf8, Font& font, int pixelSize, float maxWidth,
                                 bool wrap);

// The widest line's width and the lines' total height, pixels.
Vector2 MeasureLines(const std::vector<TextLine>& lines);

}  // namespace engine::render
