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

namespace {

using engine::render::ParseRichText;
using engine::render::TextStyle;

// The text a styled run shows, with each style written as its changes from the base.
std::string Shown(const engine::render::StyledText& text) {
    std::string out;
    int previous = 0;
    for (std::size_t i = 0; i < text.codepoints.size(); ++i) {
        if (text.styleOf[i] != previous) {
            const TextStyle& s = text.styles[text.styleOf[i]];
            out += "[";
            out += s.bold ? "b" : "";
            out += s.italic ? "i" : "";
            if (s.pixelSize != 20)
                out += std::to_string(s.pixelSize);
            if (!(s.color == TextStyle{}.color))
                out += "c" + std::to_string(static_cast<int>(s.color.r * 255.f + .5f)) + "," +
                       std::to_string(static_cast<int>(s.color.g * 255.f + .5f)) + "," +
                       std::to_string(static_cast<int>(s.color.b * 255.f + .5f)) + "," +
                       std::to_string(static_cast<int>(s.color.a * 255.f + .5f));
            out += "]";
            previous = text.styleOf[i];
        }
        out += static_cast<char>(text.codepoints[i]);
    }
    return out;
}

TEST(RichTextTest, TagsStyleWhatTheyEncloseAndTheRestShowsAsWritten) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"a<b>b</b>c", "a[b]b[]c"},
        {"<i>x<b>y</b></i>", "[i]x[bi]y"},
        {"<color=#ff8000>o</color>k", "[c255,128,0,255]o[]k"},
        {"<color=#00FF0080>g", "[c0,255,0,128]g"},  // left open: runs to the end
        {"<size=30>L</size>s", "[60]L[]s"},          // in font-size units, times the scale 2
        {"<b>a</i>", "[b]a</i>"},                    // a closing tag of another kind
        {"</b>x", "</b>x"},                          // nothing open
        {"<b><i>x</b>", "[bi]x</b>"},                // not the innermost: shown
        {"<u>x</u>", "<u>x</u>"},                    // unknown
        {"<color=red>x", "<color=red>x"},            // bad values
        {"<color=#12345>x", "<color=#12345>x"},
        {"<size=0>x<size=501>y<size=2x>z", "<size=0>x<size=501>y<size=2x>z"},
        {"<b", "<b"},
        {"a < b > c", "a < b > c"},
        {"<size=1234567890123456789012345678901234>", "<size=1234567890123456789012345678901234>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(ParseRichText(c.text, {20}, 2.f)), c.shown) << c.text;
}

TEST(RichTextTest, StylesPastTheLimitAreShownAsWritten) {
    std::string text;
    for (int size = 1; size <= 500; ++size) {
        const std::string sized = "<size=" + std::to_string(size) + ">x</size>";
        text += sized + "<b>" + sized + "</b><i>" + sized + "</i>";
    }
    const engine::render::StyledText styled = ParseRichText(text, {20}, 1.f);
    EXPECT_EQ(styled.styles.size(), engine::render::kMaxStyles);
    EXPECT_GT(styled.codepoints.size(), 1500u) << "the tags past the limit are text";
}

// A line is as tall as its largest size; measures are the widest line and the lines'
// heights.
TEST(RichTextTest, LinesAndMeasuresFollowTheSizes) {
    Font& font = *Font::Default();
    const auto plain = LayoutText("ab\nab", font, 20, 1000.f, false);
    const auto styled =
        LayoutText(ParseRichText("ab\na<size=40>b</size>", {20}, 1.f), font, 1000.f, false);
    ASSERT_EQ(styled.size(), 2u);
    EXPECT_EQ(styled[0].height, plain[0].height);
    EXPECT_EQ(styled[1].height, font.Metrics(40).lineHeight);
    EXPECT_GT(styled[1].width, plain[1].width);
    const engine::Vector2 size = engine::render::MeasureLines(styled);
    EXPECT_EQ(size.x, styled[1].width);
    EXPECT_EQ(size.y, styled[0].height + styled[1].height);
    // Bold glyphs are wider by their widening.
    const auto bold = LayoutText(ParseRichText("<b>ab</b>", {20}, 1.f), font, 1000.f, false);
    EXPECT_FLOAT_EQ(bold[0].width, plain[0].width + 2 * engine::render::BoldWidening(20));
}

}  // namespace
