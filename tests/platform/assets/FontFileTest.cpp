// The font check on a real font and on copies of it damaged where the glyph rasteriser
// would read past the file or loop.

#include "platform/assets/FontFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFont() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t Get(const Bytes& b, std::size_t at, int size) {
    std::uint32_t value = 0;
    for (int i = 0; i < size; ++i)
        value = value << 8 | b.at(at + i);
    return value;
}
void Put(Bytes& b, std::size_t at, int size, std::uint32_t value) {
    for (int i = size - 1; i >= 0; --i, value >>= 8)
        b.at(at + i) = static_cast<std::uint8_t>(value);
}

// Where the table's directory record starts (0 when there is none).
std::size_t Record(const Bytes& b, const char* tag) {
    for (std::uint32_t i = 0; i < Get(b, 4, 2); ++i)
        if (std::memcmp(b.data() + 12 + 16 * i, tag, 4) == 0)
            return 12 + 16 * i;
    return 0;
}
std::size_t Table(const Bytes& b, const char* tag) {
    return Get(b, Record(b, tag) + 8, 4);
}

// The offset (into glyf) of glyph `glyph`.
std::size_t GlyphAt(const Bytes& b, std::uint32_t glyph) {
    const bool longOffsets = Get(b, Table(b, "head") + 50, 2) == 1;
    const std::size_t loca = Table(b, "loca");
    return longOffsets ? Get(b, loca + 4 * glyph, 4) : 2 * Get(b, loca + 2 * glyph, 2);
}

// The first composite glyph's place in the file.
std::size_t FirstComposite(const Bytes& b) {
    const std::uint32_t glyphs = Get(b, Table(b, "maxp") + 4, 2);
    for (std::uint32_t g = 0; g < glyphs; ++g)
        if (GlyphAt(b, g) < GlyphAt(b, g + 1) &&
            static_cast<std::int16_t>(Get(b, Table(b, "glyf") + GlyphAt(b, g), 2)) < 0)
            return Table(b, "glyf") + GlyphAt(b, g);
    return 0;
}

TEST(FontFileTest, ARealFontPassesWithItsUncheckedTablesHidden) {
    const Bytes font = ReadFont();
    ASSERT_GT(font.size(), 1000u);
    const engine::FontCheckResult result = engine::CheckTrueTypeFont(font);
    ASSERT_TRUE(result.bytes) << result.error;
    EXPECT_EQ(Record(*result.bytes, "GPOS"), 0u);
    EXPECT_NE(Record(*result.bytes, "kern"), 0u) << "a kern table that fits stays";
    EXPECT_EQ(result.bytes->size(), font.size());
}

TEST(FontFileTest, DamagedFontsAreRefusedWithTheirCause) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* error;
    } cases[] = {
        {"truncated", [](Bytes& b) { b.resize(100); }, "passes the end of the file"},
        {"PostScript outlines", [](Bytes& b) { std::memcpy(b.data(), "OTTO", 4); },
         "PostScript outlines are not supported"},
        {"a collection", [](Bytes& b) { std::memcpy(b.data(), "ttcf", 4); },
         "font collections are not supported"},
        {"not a font", [](Bytes& b) { std::memcpy(b.data(), "GIF8", 4); }, "not a TrueType font"},
        {"a table past the end",
         [](Bytes& b) { Put(b, Record(b, "hmtx") + 12, 4, static_cast<std::uint32_t>(b.size())); },
         "passes the end of the file"},
        {"no glyph table", [](Bytes& b) { std::memcpy(b.data() + Record(b, "glyf"), "xxxx", 4); },
         "a required table is missing"},
        {"a bad location format", [](Bytes& b) { Put(b, Table(b, "head") + 50, 2, 7); },
         "bad glyph location format"},
        {"no glyphs", [](Bytes& b) { Put(b, Table(b, "maxp") + 4, 2, 0); }, "no glyphs"},
        {"no height",
         [](Bytes& b) {
             Put(b, Table(b, "hhea") + 4, 2, 0);  // ascent and descent
             Put(b, Table(b, "hhea") + 6, 2, 0);
         },
         "the font has no height"},
        {"more long metrics than glyphs",
         [](Bytes& b) { Put(b, Table(b, "hhea") + 34, 2, 0xFFFF); },
         "bad horizontal metrics count"},
        {"a glyph past the glyph table",
         [](Bytes& b) {
             const bool longOffsets = Get(b, Table(b, "head") + 50, 2) == 1;
             Put(b, Table(b, "loca") + (longOffsets ? 8 : 4), longOffsets ? 4 : 2, 0xFFFF);
         },
         "a glyph lies outside the glyph table"},
        {"a glyph with more contours than its record holds",
         [](Bytes& b) {
             // Glyph 1 or the first with an outline: claim many contours, each one point.
             std::uint32_t g = 1;
             while (GlyphAt(b, g) == GlyphAt(b, g + 1))
                 ++g;
             const std::size_t at = Table(b, "glyf") + GlyphAt(b, g);
             const std::size_t length = GlyphAt(b, g + 1) - GlyphAt(b, g);
             Put(b, at, 2, static_cast<std::uint32_t>(length / 2));
             for (std::size_t i = 0; 10 + 2 * i + 2 <= length; ++i)
                 Put(b, at + 10 + 2 * i, 2, static_cast<std::uint32_t>(i));
         },
         "passes the end of the file"},
        {"a composite glyph that contains itself",
         [](Bytes& b) {
             const std::size_t at = FirstComposite(b);
             ASSERT_NE(at, 0u);
             const std::size_t glyf = Table(b, "glyf");
             const std::uint32_t glyphs = Get(b, Table(b, "maxp") + 4, 2);
             for (std::uint32_t g = 0; g < glyphs; ++g)
                 if (glyf + GlyphAt(b, g) == at)
                     Put(b, at + 12, 2, g);
         },
         "a composite glyph contains itself"},
        {"a composite of a missing glyph",
         [](Bytes& b) { Put(b, FirstComposite(b) + 12, 2, 0xFFFF); },
         "a composite glyph names a missing glyph"},
        {"a character map past its table",
         [](Bytes& b) {
             const std::size_t cmap = Table(b, "cmap");
             for (std::uint32_t i = 0; i < Get(b, cmap + 2, 2); ++i)
                 Put(b, cmap + 4 + 8 * i + 4, 4, 0x7FFFFFF0);
         },
         "passes the end of the file"},
        {"a segment map with a searching step of its own",
         [](Bytes& b) {
             const std::size_t cmap = Table(b, "cmap");
             for (std::uint32_t i = 0; i < Get(b, cmap + 2, 2); ++i) {
                 const std::size_t map = cmap + Get(b, cmap + 4 + 8 * i + 4, 4);
                 if (Get(b, map, 2) == 4)
                     Put(b, map + 12, 2, 0xFFFE);
             }
         },
         "bad segment search values"},
        {"no Unicode map",
         [](Bytes& b) {
             const std::size_t cmap = Table(b, "cmap");
             for (std::uint32_t i = 0; i < Get(b, cmap + 2, 2); ++i)
                 Put(b, cmap + 4 + 8 * i, 2, 1);  // all Macintosh
         },
         "no Unicode character map"},
    };
    const Bytes font = ReadFont();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = font;
        c.damage(damaged);
        const engine::FontCheckResult result = engine::CheckTrueTypeFont(damaged);
        EXPECT_FALSE(result.bytes);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
}

// A kern table whose pairs pass its end is hidden; the font stays usable.
TEST(FontFileTest, AKernTableThatDoesNotFitIsHidden) {
    Bytes font = ReadFont();
    Put(font, Table(font, "kern") + 10, 2, 0xFFFF);
    const engine::FontCheckResult result = engine::CheckTrueTypeFont(font);
    ASSERT_TRUE(result.bytes) << result.error;
    EXPECT_EQ(Record(*result.bytes, "kern"), 0u);
}

}  // namespace
