#include "platform/render/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace engine::render {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The advance of the glyph at `at` in its style, with the kerning to the next one of the
// same style and a bold glyph's widening.
float Advance(const StyledText& text, Font& font, std::size_t at, std::size_t end) {
    const TextStyle& style = text.styles[text.styleOf[at]];
    float width = font.GlyphOf(text.codepoints[at], style.pixelSize).advance;
    if (at + 1 < end && text.styleOf[at + 1] == text.styleOf[at])
        width += font.Kerning(text.codepoints[at], text.codepoints[at + 1], style.pixelSize);
    if (style.bold)
        width += BoldWidening(style.pixelSize);
    return width;
}

// The line's ascent and height: those of its largest size.
void MeasureHeight(const StyledText& text, Font& font, std::size_t first, std::size_t stop,
                   TextLine& line) {
    int size = text.styles[first < text.styleOf.size() ? text.styleOf[first] : 0].pixelSize;
    for (std::size_t at = first; at < stop; ++at)
        size = std::max(size, text.styles[text.styleOf[at]].pixelSize);
    const LineMetrics metrics = font.Metrics(size);
    line.ascent = metrics.ascent;
    line.height = metrics.lineHeight;
}

// One paragraph (no "\n") broken into lines.
void LayoutParagraph(const StyledText& text, std::size_t begin, std::size_t end, Font& font,
                     float maxWidth, bool wrap, std::vector<TextLine>& lines) {
    const std::vector<char32_t>& cps = text.codepoints;
    std::size_t start = begin;
    do {
        std::size_t stop = end, next = end;
        float pen = 0.f;
        std::size_t lastSpace = end;
        for (std::size_t at = start; at < end; ++at) {
            const float width = Advance(text, font, at, end);
            if (wrap && at > start && cps[at] != U' ' && pen + width > maxWidth) {
                if (lastSpace != end && lastSpace > start)
                    stop = lastSpace, next = lastSpace + 1;
                else
                    stop = at, next = at;
                while (stop > start && cps[stop - 1] == U' ')  // spaces at a break vanish
                    --stop;
                break;
            }
            if (cps[at] == U' ')
                lastSpace = at;
            pen += width;
        }
        TextLine line;
        pen = 0.f;
        for (std::size_t at = start; at < stop; ++at) {
            line.glyphs.push_back({cps[at], pen, text.styleOf[at]});
            pen += Advance(text, font, at, end);
            if (cps[at] != U' ')
                line.width = pen;
        }
        MeasureHeight(text, font, start < end ? start : begin, stop, line);
        lines.push_back(std::move(line));
        while (wrap && next < end && cps[next] == U' ')
            ++next;
        start = next;
    } while (start < end);
}

// A tag's value after "name=": a colour "#rrggbb" or "#rrggbbaa".
bool ParseColor(std::string_view value, Color& color) {
    if ((value.size() != 7 && value.size() != 9) || value[0] != '#')
        return false;
    float channels[4] = {0.f, 0.f, 0.f, 1.f};
    for (std::size_t i = 1, c = 0; i < value.size(); i += 2, ++c) {
        int byte = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char h = value[j];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            byte = byte * 16 + digit;
        }
        channels[c] = static_cast<float>(byte) / 255.f;
    }
    color = {channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// A size of 1 to kMaxRichSize, digits only.
bool ParseSize(std::string_view value, int& size) {
    if (value.empty() || value.size() > 3)
        return false;
    size = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + (c - '0');
    }
    return size >= 1 && size <= kMaxRichSize;
}

// Reads tags while appending codepoints: a stack of open tags, each with the style it set.
class RichTextReader {
  public:
    RichTextReader(const TextStyle& base, float sizeScale) : sizeScale_(sizeScale) {
        text_.styles.push_back(base);
        open_.push_back({"", 0});
    }

    // Applies the tag `tag` (between "<" and ">"); false when it is no tag of ours.
    bool Apply(std::string_view tag) {
        if (!tag.empty() && tag[0] == '/') {
            const std::string_view name = tag.substr(1);
            if (open_.size() < 2 || open_.back().name != name)
                return false;
            open_.pop_back();
            return true;
        }
        TextStyle style = text_.styles[open_.back().style];
        std::string_view name = tag;
        if (tag == "b") {
            style.bold = true;
        } else if (tag == "i") {
            style.italic = true;
        } else if (tag.starts_with("color=")) {
            name = "color";
            if (!ParseColor(tag.substr(6), style.color))
                return false;
        } else if (tag.starts_with("size=")) {
            name = "size";
            int size = 0;
            if (!ParseSize(tag.substr(5), size))
                return false;
            style.pixelSize = std::max(1, static_cast<int>(std::lround(size * sizeScale_)));
        } else {
            return false;
        }
        const int index = StyleIndex(style);
        if (index < 0)
            return false;
        open_.push_back({std::string(name), static_cast<std::uint16_t>(index)});
        return true;
    }

    void Add(char32_t codepoint) {
        text_.codepoints.push_back(codepoint);
        text_.styleOf.push_back(open_.back().style);
    }
    StyledText Take() { return std::move(text_); }

  private:
    struct Open {
        std::string name;
        std::uint16_t style;
    };
    int StyleIndex(const TextStyle& style) {
        for (std::size_t i = 0; i < text_.styles.size(); ++i)
            if (text_.styles[i] == style)
                return static_cast<int>(i);
        if (text_.styles.size() >= kMaxStyles)
            return -1;
        text_.styles.push_back(style);
        return static_cast<int>(text_.styles.size() - 1);
    }

    float sizeScale_;
    StyledText text_;
    std::vector<Open> open_;
};

}  // namespace

std::vector<char32_t> DecodeUtf8(std::string_view utf8) {
    std::vector<char32_t> out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    for (std::size_t at = 0; at < size;) {
        const unsigned char lead = bytes[at];
        int length = 0;
        char32_t value = 0;
        if (lead < 0x80)
            length = 1, value = lead;
        else if ((lead & 0xE0) == 0xC0)
            length = 2, value = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            length = 3, value = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            length = 4, value = lead & 0x07;
        bool valid = length > 0 && at + length <= size;
        for (int i = 1; valid && i < length; ++i) {
            valid = (bytes[at + i] & 0xC0) == 0x80;
            value = (value << 6) | (bytes[at + i] & 0x3F);
        }
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (valid &&
            (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)))
            valid = false;
        out.push_back(valid ? value : kReplacement);
        at += valid ? length : 1;
    }
    return out;
}

StyledText PlainText(std::string_view utf8, const TextStyle& base) {
    StyledText text;
    text.codepoints = DecodeUtf8(utf8);
    text.styleOf.assign(text.codepoints.size(), 0);
    text.styles.push_back(base);
    return text;
}

StyledText ParseRichText(std::string_view utf8, const TextStyle& base, float sizeScale) {
    const std::vector<char32_t> codepoints = DecodeUtf8(utf8);
    RichTextReader reader(base, sizeScale);
    std::string tag;
    for (std::size_t at = 0; at < codepoints.size(); ++at) {
        if (codepoints[at] == U'<') {
            // The tag's text, ASCII only, up to the first ">" within kMaxTagLength.
            tag.clear();
            std::size_t close = at + 1;
            while (close < codepoints.size() && codepoints[close] != U'>' &&
                   codepoints[close] < 0x80 && tag.size() < kMaxTagLength)
                tag.push_back(static_cast<char>(codepoints[close++]));
            if (close < codepoints.size() && codepoints[close] == U'>' && reader.Apply(tag)) {
                at = close;
                continue;
            }
        }
        reader.Add(codepoints[at]);
    }
    return reader.Take();
}

float BoldWidening(int pixelSize) {
    return std::max(1.f, std::round(static_cast<float>(pixelSize) / 24.f));
}

std::vector<TextLine> LayoutText(const StyledText& text, Font& font, float maxWidth, bool wrap) {
    std::vector<TextLine> lines;
    std::size_t begin = 0;
    for (std::size_t at = 0; at <= text.codepoints.size(); ++at) {
        if (at == text.codepoints.size() || text.codepoints[at] == U'\n') {
            LayoutParagraph(text, begin, at, font, maxWidth, wrap, lines);
            begin = at + 1;
        }
    }
    return lines;
}

std::vector<TextLine> LayoutText(std::string_view utf8, Font& font, int pixelSize, float maxWidth,
                                 bool wrap) {
    return LayoutText(PlainText(utf8, {pixelSize}), font, maxWidth, wrap);
}

Vector2 MeasureLines(const std::vector<TextLine>& lines) {
    Vector2 size{0.f, 0.f};
    for (const TextLine& line : lines) {
        size.x = std::max(size.x, line.width);
        size.y += line.height;
    }
    return size;
}

}  // namespace engine::render
