// Line breaking and UTF-8 decoding of text layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/TextLayout.h"

namespace {

using engine::render::DecodeUtf8;
using engine::render::Font;
using engine::render::LayoutText;

std::vector<std::string> Lines(const std::string& text, float width, bool wrap) {
    std::vector<std::string> out;
    for (const auto& line : LayoutText(text, *Font::Default(), 20, width, wrap)) {
        std::string s;
        for (const auto& glyph : line.glyphs)
            s += static_cast<char>(glyph.codepoint);
        out.push_back(s);
    }
    return out;
}

TEST(TextLayoutTest, BreaksLines) {
    ASSERT_NE(Font::Default(), nullptr);
    using V = std::vector<std::string>;
    struct Case {
        const char* text;
        float width;
        bool wrap;
        V lines;
    } cases[] = {
        {"one two three", 1000.f, true, V{"one two three"}},
        {"one two three", 90.f, true, V{"one two", "three"}},
        {"one two three", 90.f, false, V{"one two three"}},
        {"one\ntwo", 1000.f, true, V{"one", "two"}},
        {"one\n\ntwo", 1000.f, false, V{"one", "", "two"}},
        {"", 100.f, true, V{""}},
        {"a  b", 12.f, true, V{"a", "b"}},  // spaces at a break vanish
        {"x", 0.f, true, V{"x"}},           // always one glyph a line
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width, c.wrap), c.lines) << c.text << " in " << c.width;
}

// A word wider than the box breaks between characters, each line within the box.
TEST(TextLayoutTest, BreaksAWordWiderThanTheBox) {
    const auto lines = LayoutText("abcdefghijklmnop", *Font::Default(), 20, 40.f, true);
    ASSERT_GT(lines.size(), 2u);
    std::string joined;
    for (const auto& line : lines) {
        EXPECT_LE(line.width, 40.f);
        EXPECT_FALSE(line.glyphs.empty());
        for (const auto& glyph : line.glyphs)
            joined += static_cast<char>(glyph.codepoint);
    }
    EXPECT_EQ(joined, "abcdefghijklmnop");
}

TEST(TextLayoutTest, LineWidthEndsAtTheLastGlyphThatIsNotASpace) {
    const auto lines = LayoutText("ab  ", *Font::Default(), 20, 1000.f, false);
    ASSERT_EQ(lines.size(), 1u);
    const auto plain = LayoutText("ab", *Font::Default(), 20, 1000.f, false);
    EXPECT_FLOAT_EQ(lines[0].width, plain[0].width);
    EXPECT_GT(lines[0].glyphs[3].x, lines[0].glyphs[1].x);
}

TEST(TextLayoutTest, DecodesUtf8AndReplacesWhatIsNot) {
    struct Case {
        std::string bytes;
        std::u32string codepoints;
    } cases[] = {
        {"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"A\u00E9\u20AC\U0001F600"},
        {"\xC3", U"\uFFFD"},                                // truncated at the end
        {"\xE2\x82", U"\uFFFD\uFFFD"},                      // truncated three-byte sequence
        {"\x80z", U"\uFFFDz"},                              // stray continuation byte
        {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong form
        {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
    };
    for (const Case& c : cases) {
        const auto decoded = DecodeUtf8(c.bytes);
        EXPECT_EQ(std::u32string(decoded.begin(), decoded.end()), c.codepoints);
    }
}

}  // namespace

namespace {

// Past its limit the glyph cache starts again, and glyphs come out the same.
TEST(TextLayoutTest, AFullGlyphCacheStartsAgainWithTheSameGlyphs) {
    Font& font = *Font::Default();
    const engine::render::Glyph first = font.GlyphOf(U'W', 21);
    for (char32_t c = 0x4E00; c < 0x4E00 + Font::kMaxCachedGlyphs + 10; ++c)
        font.GlyphOf(c, 21);
    const engine::render::Glyph& again = font.GlyphOf(U'W', 21);
    EXPECT_EQ(again.alpha, first.alpha);
    EXPECT_EQ(again.advance, first.advance);
}

}  // namespace
