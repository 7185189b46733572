#include "platform/render/TextLayout.h"

namespace engine::render {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One paragraph (no "\n") broken into lines.
void LayoutParagraph(const std::vector<char32_t>& text, std::size_t begin, std::size_t end,
                     Font& font, int pixelSize, float maxWidth, bool wrap,
                     std::vector<TextLine>& lines) {
    auto advance = [&](std::size_t at) {
        float width = font.GlyphOf(text[at], pixelSize).advance;
        if (at + 1 < end)
            width += font.Kerning(text[at], text[at + 1], pixelSize);
        return width;
    };
    std::size_t start = begin;
    do {
        std::size_t stop = end, next = end;
        float pen = 0.f;
        std::size_t lastSpace = end;
        for (std::size_t at = start; at < end; ++at) {
            const float width = advance(at);
            if (wrap && at > start && text[at] != U' ' && pen + width > maxWidth) {
                if (lastSpace != end && lastSpace > start)
                    stop = lastSpace, next = lastSpace + 1;
                else
                    stop = at, next = at;
                while (stop > start && text[stop - 1] == U' ')  // spaces at a break vanish
                    --stop;
                break;
            }
            if (text[at] == U' ')
                lastSpace = at;
            pen += width;
        }
        TextLine line;
        pen = 0.f;
        for (std::size_t at = start; at < stop; ++at) {
            line.glyphs.push_back({text[at], pen});
            pen += advance(at);
            if (text[at] != U' ')
                line.width = pen;
        }
        lines.push_back(std::move(line));
        while (wrap && next < end && text[next] == U' ')
            ++next;
        start = next;
    } while (start < end);
}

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

std::vector<TextLine> LayoutText(std::string_view utf8, Font& font, int pixelSize, float maxWidth,
                                 bool wrap) {
    const std::vector<char32_t> text = DecodeUtf8(utf8);
    std::vector<TextLine> lines;
    std::size_t begin = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == U'\n') {
            LayoutParagraph(text, begin, at, font, pixelSize, maxWidth, wrap, lines);
            begin = at + 1;
        }
    }
    return lines;
}

}  // namespace engine::render
