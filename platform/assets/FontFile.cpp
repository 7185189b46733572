#include "platform/assets/FontFile.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

namespace engine {
namespace {

// Big-endian reads; a read past the end throws.
class Bytes {
  public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    std::uint32_t U8(std::size_t at) const { return bytes_[Check(at, 1)]; }
    std::uint32_t U16(std::size_t at) const {
        const std::size_t i = Check(at, 2);
        return std::uint32_t{bytes_[i]} << 8 | bytes_[i + 1];
    }
    int S16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
    std::uint32_t U32(std::size_t at) const { return U16(at) << 16 | U16(at + 2); }
    // A part of `length` bytes from `at`.
    Bytes Part(std::uint64_t at, std::uint64_t length) const {
        if (at > size() || length > size() - at)
            throw std::out_of_range("");
        return Bytes(bytes_.subspan(at, length));
    }

  private:
    std::size_t Check(std::size_t at, std::size_t count) const {
        if (at > size() || count > size() - at)
            throw std::out_of_range("");
        return at;
    }
    std::span<const std::uint8_t> bytes_;
};

class Refused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Require(bool condition, const char* what) {
    if (!condition)
        throw Refused(what);
}

struct Table {
    std::size_t record = 0;  // where its directory record starts
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
};

std::uint32_t Tag(const char (&name)[5]) {
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

class FontChecker {
  public:
    explicit FontChecker(std::vector<std::uint8_t>& bytes) : bytes_(bytes), file_(bytes) {}

    void Check() {
        ReadDirectory();
        const Bytes head = Need("head", 54);
        locaLong_ = head.S16(50) == 1;
        Require(head.S16(50) == 0 || locaLong_, "bad glyph location format");
        glyphs_ = Need("maxp", 6).U16(4);
        Require(glyphs_ > 0, "no glyphs");
        CheckMetrics();
        CheckGlyphs();
        CheckCharacterMaps();
        CheckKerning();
        Hide("GPOS");
    }

  private:
    void ReadDirectory() {
        const std::uint32_t version = file_.U32(0);
        Require(version != Tag("OTTO"), "PostScript outlines are not supported");
        Require(version != Tag("ttcf"), "font collections are not supported");
        Require(version == 0x00010000 || version == Tag("true"), "not a TrueType font");
        const std::uint32_t count = file_.U16(4);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
            Table table{record, file_.U32(record + 8), file_.U32(record + 12)};
            file_.Part(table.offset, table.length);     // inside the file, or it throws
            tables_.emplace(file_.U32(record), table);  // the first of a tag counts, as read
        }
    }

    // The table, at least `length` bytes long.
    Bytes Need(const char (&name)[5], std::size_t length) const {
        const auto found = tables_.find(Tag(name));
        Require(found != tables_.end(), "a required table is missing");
        Require(found->second.length >= length, "a table is too short");
        return file_.Part(found->second.offset, found->second.length);
    }

    // Renames the table so that the rasteriser does not find it.
    void Hide(const char (&name)[5]) {
        for (std::uint32_t i = 0, count = file_.U16(4); i < count; ++i) {
            const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
            if (file_.U32(record) == Tag(name))
                std::memcpy(bytes_.data() + record, "hid ", 4);
        }
    }

    void CheckMetrics() {
        const Bytes hhea = Need("hhea", 36);
        Require(hhea.S16(4) - hhea.S16(6) > 0, "the font has no height");
        const std::uint32_t longMetrics = hhea.U16(34);
        Require(longMetrics >= 1 && longMetrics <= glyphs_, "bad horizontal metrics count");
        Need("hmtx", 4 * longMetrics + 2 * (glyphs_ - longMetrics));
    }

    std::uint64_t GlyphOffset(const Bytes& loca, std::uint32_t glyph) const {
        return locaLong_ ? loca.U32(4 * glyph) : 2 * std::uint64_t{loca.U16(2 * glyph)};
    }

    void CheckGlyphs() {
        const Bytes loca = Need("loca", (glyphs_ + 1) * (locaLong_ ? 4u : 2u));
        const Bytes glyf = Need("glyf", 0);
        std::vector<std::vector<std::uint32_t>> parts(glyphs_);
        for (std::uint32_t glyph = 0; glyph < glyphs_; ++glyph) {
            const std::uint64_t start = GlyphOffset(loca, glyph);
            const std::uint64_t end = GlyphOffset(loca, glyph + 1);
            Require(start <= end && end <= glyf.size(), "a glyph lies outside the glyph table");
            if (start < end)
                parts[glyph] = CheckOutline(glyf.Part(start, end - start));
        }
        // Composite glyphs: no cycles, at most kMaxCompositeDepth deep.
        std::vector<int> depth(glyphs_, -1);  // -2 while being walked
        for (std::uint32_t glyph = 0; glyph < glyphs_; ++glyph)
            Depth(glyph, parts, depth);
    }

    int Depth(std::uint32_t glyph, const std::vector<std::vector<std::uint32_t>>& parts,
              std::vector<int>& depth) const {
        Require(depth[glyph] != -2, "a composite glyph contains itself");
        if (depth[glyph] >= 0)
            return depth[glyph];
        depth[glyph] = -2;
        int deepest = 0;
        for (const std::uint32_t part : parts[glyph])
            deepest = std::max(deepest, 1 + Depth(part, parts, depth));
        Require(deepest <= kMaxCompositeDepth, "composite glyphs nest too deep");
        depth[glyph] = deepest;
        return deepest;
    }

    // Checks that the outline's data fits its record; returns a composite's parts.
    std::vector<std::uint32_t> CheckOutline(const Bytes& glyph) const {
        const int contours = glyph.S16(0);
        glyph.U16(8);  // the bounding box
        if (contours < 0)
            return CompositeParts(glyph);
        if (contours == 0)
            return {};
        std::uint32_t previous = 0;
        for (int i = 0; i < contours; ++i) {
            const std::uint32_t last = glyph.U16(10 + 2 * static_cast<std::size_t>(i));
            Require(i == 0 || last > previous, "contour ends out of order");
            previous = last;
        }
        const std::uint32_t points = previous + 1;
        std::size_t at = 12 + 2 * static_cast<std::size_t>(contours) +
                         glyph.U16(10 + 2 * static_cast<std::size_t>(contours));
        std::size_t coordinateBytes = 0;
        for (std::uint32_t point = 0, repeat = 0, flags = 0; point < points; ++point) {
            if (repeat == 0) {
                flags = glyph.U8(at++);
                if (flags & 8)
                    repeat = glyph.U8(at++);
            } else {
                --repeat;
            }
            coordinateBytes += (flags & 2) ? 1 : (flags & 16) ? 0 : 2;
            coordinateBytes += (flags & 4) ? 1 : (flags & 32) ? 0 : 2;
        }
        Require(at + coordinateBytes <= glyph.size(), "a glyph's points pass its record");
        return {};
    }

    std::vector<std::uint32_t> CompositeParts(const Bytes& glyph) const {
        std::vector<std::uint32_t> parts;
        std::size_t at = 10;
        for (bool more = true; more;) {
            const std::uint32_t flags = glyph.U16(at);
            const std::uint32_t part = glyph.U16(at + 2);
            // (the rasteriser reads the number signed)
            Require(part < glyphs_ && part < 0x8000, "a composite glyph names a missing glyph");
            Require(flags & 2, "composite glyph points matched by number are not supported");
            at += 4 + ((flags & 1) ? 4 : 2);
            at += (flags & 8) ? 2 : (flags & 0x40) ? 4 : (flags & 0x80) ? 8 : 0;
            glyph.Part(0, at);  // the component fits
            parts.push_back(part);
            more = (flags & 0x20) != 0;
        }
        return parts;
    }

    // Unicode maps (platform 0, or 3 with encoding 1 or 10) of a form the rasteriser reads
    // are checked; other such maps are hidden (their platform set to one it skips).
    void CheckCharacterMaps() {
        const Bytes cmap = Need("cmap", 4);
        const auto table = tables_.at(Tag("cmap"));
        bool usable = false;
        for (std::uint32_t i = 0, count = cmap.U16(2); i < count; ++i) {
            const std::size_t record = 4 + 8 * static_cast<std::size_t>(i);
            const std::uint32_t platform = cmap.U16(record), encoding = cmap.U16(record + 2);
            if (platform != 0 && !(platform == 3 && (encoding == 1 || encoding == 10)))
                continue;
            if (CheckMap(cmap, cmap.U32(record + 4))) {
                usable = true;
            } else {
                bytes_[table.offset + record] = 0xFF;
                bytes_[table.offset + record + 1] = 0xFF;
            }
        }
        Require(usable, "no Unicode character map");
    }

    // True for a map of form 0, 4, 6, 12 or 13 whose lookups stay inside `cmap`; throws
    // when such a map is damaged.
    static bool CheckMap(const Bytes& cmap, std::uint32_t at) {
        const std::uint32_t format = cmap.U16(at);
        switch (format) {
            case 0:
                cmap.Part(at, std::max<std::uint32_t>(cmap.U16(at + 2), 6));
                return true;
            case 6:
                cmap.Part(at, 10 + 2 * std::uint64_t{cmap.U16(at + 8)});
                return true;
            case 12:
            case 13:
                cmap.Part(at, 16 + 12 * std::uint64_t{cmap.U32(at + 12)});
                return true;
            case 4:
                CheckSegmentMap(cmap, at);
                return true;
            default:
                return false;
        }
    }

    static void CheckSegmentMap(const Bytes& cmap, std::uint32_t at) {
        const std::uint32_t doubled = cmap.U16(at + 6);
        Require(doubled > 0 && doubled % 2 == 0, "bad segment count");
        const std::uint32_t segments = doubled / 2;
        std::uint32_t power = 1, log = 0;
        while (power * 2 <= segments)
            power *= 2, ++log;
        // The binary search steps the rasteriser takes come from these: they must be the
        // ones the segment count gives.
        Require(cmap.U16(at + 8) == 2 * power && cmap.U16(at + 10) == log &&
                    cmap.U16(at + 12) == 2 * segments - 2 * power,
                "bad segment search values");
        const Bytes map = cmap.Part(at, 16 + 8 * std::uint64_t{segments});
        for (std::uint32_t i = 0; i < segments; ++i) {
            const std::uint32_t end = map.U16(14 + 2 * i);
            const std::uint32_t start = map.U16(16 + 2 * segments + 2 * i);
            const std::size_t rangeField = 16 + 6 * segments + 2 * i;
            const std::uint32_t range = map.U16(rangeField);
            if (range != 0 && start <= end)
                cmap.Part(at + rangeField, std::uint64_t{range} + 2 * (end - start) + 2);
        }
    }

    // The pair table of the first kern subtable, if any: hidden when it passes its table.
    void CheckKerning() {
        const auto found = tables_.find(Tag("kern"));
        if (found == tables_.end())
            return;
        const Bytes kern = file_.Part(found->second.offset, found->second.length);
        if (kern.size() < 12 || 18 + 6 * std::uint64_t{kern.U16(10)} > kern.size())
            Hide("kern");
    }

    std::vector<std::uint8_t>& bytes_;
    Bytes file_;
    std::map<std::uint32_t, Table> tables_;
    std::uint32_t glyphs_ = 0;
    bool locaLong_ = false;
};

}  // namespace

FontCheckResult CheckTrueTypeFont(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > kMaxFontBytes)
        return {std::nullopt, "font: larger than " + std::to_string(kMaxFontBytes) + " bytes"};
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    try {
        FontChecker(copy).Check();
    } catch (const Refused& refused) {
        return {std::nullopt, std::string("font: ") + refused.what()};
    } catch (const std::out_of_range&) {
        return {std::nullopt, "font: a table or glyph passes the end of the file"};
    }
    return {std::move(copy), {}};
}

}  // namespace engine
