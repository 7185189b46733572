#pragma once
// Checks a TrueType font file from outside (a bundle's font) before the glyph rasteriser
// reads it, which trusts every offset it finds: the table directory, the tables the
// rasteriser reads (head, hhea, hmtx, maxp, loca, glyf, cmap and kern) and every glyph's
// outline must lie inside the file, composite glyphs must name existing glyphs without
// cycles and at most kMaxCompositeDepth deep, and the Unicode character maps must keep
// their searches and lookups inside their table. Fonts with PostScript outlines and font
// collections are refused. Tables the rasteriser would read but that are not checked
// (GPOS) are renamed in the copy returned, so it does not find them; a kern table that
// fails its check is renamed too (the font then has no kerning).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

struct FontCheckResult {
    std::optional<std::vector<std::uint8_t>> bytes;  // the font, ready to read
    std::string error;                               // why not, when bytes is empty
};

constexpr int kMaxCompositeDepth = 8;
constexpr std::size_t kMaxFontBytes = 32u << 20;

FontCheckResult CheckTrueTypeFont(std::span<const std::uint8_t> bytes);

}  // namespace engine
