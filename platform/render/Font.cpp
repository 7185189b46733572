#include "platform/render/Font.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

namespace engine::render {

struct Font::Face {
    std::vector<unsigned char> bytes;
    stbtt_fontinfo info{};
};

std::unique_ptr<Font> Font::FromBytes(std::vector<std::uint8_t> bytes) {
    auto face = std::make_unique<Face>();
    face->bytes = std::move(bytes);
    if (face->bytes.size() < 12)
        return nullptr;
    const int offset = stbtt_GetFontOffsetForIndex(face->bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&face->info, face->bytes.data(), offset))
        return nullptr;
    return std::unique_ptr<Font>(new Font(std::move(face)));
}

std::unique_ptr<Font> Font::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::unique_ptr<Font> font =
        in ? FromBytes({std::istreambuf_iterator<char>(in), {}}) : std::unique_ptr<Font>();
    if (!font && error)
        *error = in ? "not a TrueType font: " + path : "cannot open the font " + path;
    return font;
}

Font* Font::Default() {
    static const std::unique_ptr<Font> font = Load(TESSEL_DEFAULT_FONT);
    return font.get();
}

Font::Font(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Font::~Font() = default;

int Font::GlyphIndex(char32_t codepoint) const {
    const int glyph = stbtt_FindGlyphIndex(&face_->info, static_cast<int>(codepoint));
    return glyph > 0 && glyph < face_->info.numGlyphs ? glyph : 0;
}

float Font::ScaleFor(int pixelSize) const {
    return stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(pixelSize));
}

const Glyph& Font::GlyphOf(char32_t codepoint, int pixelSize) {
    const std::uint64_t key = (static_cast<std::uint64_t>(pixelSize) << 32) | codepoint;
    if (auto found = glyphs_.find(key); found != glyphs_.end())
        return found->second;
    Glyph glyph;
    const float scale = ScaleFor(pixelSize);
    const int index = GlyphIndex(codepoint);
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(&face_->info, index, &advance, &bearing);
    glyph.advance = advance * scale;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetGlyphBitmapBox(&face_->info, index, scale, scale, &x0, &y0, &x1, &y1);
    const long pixels = static_cast<long>(x1 - x0) * (y1 - y0);
    int width = 0, height = 0, xoff = 0, yoff = 0;
    unsigned char* bitmap =
        pixels > 0 && pixels <= kMaxGlyphPixels
            ? stbtt_GetGlyphBitmap(&face_->info, 0, scale, index, &width, &height, &xoff, &yoff)
            : nullptr;
    if (bitmap && width > 0 && height > 0) {
        glyph.width = width;
        glyph.height = height;
        glyph.left = static_cast<float>(xoff);
        glyph.bottom = static_cast<float>(-(yoff + height));
        glyph.alpha.resize(static_cast<std::size_t>(width) * height);
        for (int row = 0; row < height; ++row)  // stb's rows run from the top
            std::copy_n(
                bitmap + static_cast<std::size_t>(row) * width, width,
                glyph.alpha.begin() + static_cast<std::ptrdiff_t>(height - 1 - row) * width);
    }
    stbtt_FreeBitmap(bitmap, nullptr);
    if (glyphs_.size() >= kMaxCachedGlyphs)  // text of very many characters and sizes
        glyphs_.clear();
    return glyphs_.emplace(key, std::move(glyph)).first->second;
}

float Font::Kerning(char32_t left, char32_t right, int pixelSize) const {
    return stbtt_GetGlyphKernAdvance(&face_->info, GlyphIndex(left), GlyphIndex(right)) *
           ScaleFor(pixelSize);
}

LineMetrics Font::Metrics(int pixelSize) const {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
    const float scale = ScaleFor(pixelSize);
    return {ascent * scale, -descent * scale, (ascent - descent + gap) * scale};
}

}  // namespace engine::render
