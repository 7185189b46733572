#pragma once
// A TrueType font read from a file and rasterised glyph by glyph, each glyph cached per
// pixel size as an alpha bitmap (rows from the bottom). Fonts are local files the
// runner trusts (the default one comes with the system's fonts), or font assets, whose
// bytes were checked when they were loaded (FontAsset.h). Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {
class FontAsset;
}

namespace engine::render {

struct Glyph {
    std::vector<std::uint8_t> alpha;  // width * height, rows from the bottom
    int width = 0;
    int height = 0;
    float left = 0.f;    // from the pen to the bitmap's left edge, pixels
    float bottom = 0.f;  // from the baseline up to the bitmap's lower edge, pixels
    float advance = 0.f;
};

struct LineMetrics {
    float ascent = 0.f;   // above the baseline, pixels
    float descent = 0.f;  // below the baseline, pixels (positive)
    float lineHeight = 0.f;
};

class Font {
  public:
    // The font in the file; nullptr (with the reason in `error`) when it cannot be read.
    static std::unique_ptr<Font> Load(const std::string& path, std::string* error = nullptr);
    // The font of checked bytes (FontAsset::bytes); nullptr when they do not read.
    static std::unique_ptr<Font> FromBytes(std::vector<std::uint8_t> bytes);
    // The default font, loaded once; nullptr when its file is missing.
    static Font* Default();
    // The font of a font asset, made once per asset while it lives; nullptr when it does
    // not read.
    static Font* Of(const FontAsset& asset);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The glyph, valid until the next call (the cache is emptied when it grows past
    // kMaxCachedGlyphs).
    const Glyph& GlyphOf(char32_t codepoint, int pixelSize);
    static constexpr std::size_t kMaxCachedGlyphs = 8192;
    // A glyph whose bitmap would have more pixels is drawn as nothing (a font's outline
    // may claim any size).
    static constexpr long kMaxGlyphPixels = 2048L * 2048L;
    // The extra advance between two neighbouring glyphs (usually negative or zero).
    float Kerning(char32_t left, char32_t right, int pixelSize) const;
    LineMetrics Metrics(int pixelSize) const;

  private:
    struct Face;
    explicit Font(std::unique_ptr<Face> face);
    float ScaleFor(int pixelSize) const;
    // The glyph of `codepoint`, 0 (the missing glyph) when the map names none that exists.
    int GlyphIndex(char32_t codepoint) const;

    std::unique_ptr<Face> face_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
};

}  // namespace engine::render
