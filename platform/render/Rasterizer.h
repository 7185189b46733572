#pragma once
// Draws textured, tinted rectangles into an RGBA8 frame buffer (rows from the bottom,
// straight alpha) with "over" blending. A rectangle given in some local space is mapped
// to target pixels by an affine map, so it may be scaled, mirrored or rotated. Edges
// along the pixel grid cover a pixel when its centre falls inside (half-open, so
// rectangles sharing an edge never cover a pixel twice); slanted edges of a turned
// rectangle are anti-aliased: a pixel is covered by how far its centre lies inside
// them, in pixels, plus one half (clamped to 0..1). Bilinear
// sampling mixes premultiplied texels (a transparent texel adds no colour) and never
// reads outside the source's texel box (a sprite cut from an atlas shows none of its
// neighbours). Pixels are mixed and blended in 8-bit fixed point (weights, tint and
// coverage in 1/256ths; tints are clamped to 0..1), within two levels a channel of exact
// arithmetic, and integer arithmetic in a fixed order: the same input gives the same
// bytes, with or without vector instructions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/assets/Color.h"
#include "platform/assets/ImageCodec.h"
#include "platform/engine/Affine2D.h"

namespace engine::render {

// Pixels to sample: RGBA8 or one alpha byte per texel, rows from the bottom.
struct PixelSource {
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int channels = 4;  // 4 (RGBA) or 1 (alpha; the colour is white)
    bool bilinear = false;
    // The texels sampling may read: columns boxX0 <= x < boxX1, rows boxY0 <= y < boxY1
    // (empty: the whole source).
    int boxX0 = 0, boxY0 = 0, boxX1 = 0, boxY1 = 0;

    static PixelSource Of(const RgbaImage& image, bool bilinear) {
        return {image.rgba.data(), image.width, image.height, 4, bilinear};
    }
    // A single white texel: a rectangle of plain tint.
    static PixelSource White();
    // This source read only inside `texels` (in texels from the lower-left corner; partly
    // covered texels count, and the box is kept inside the source).
    PixelSource Within(Rect texels) const;
    bool empty() const { return pixels == nullptr || width <= 0 || height <= 0; }
};

// One rectangle to draw: `local` in its own space, showing the part `uv` of the source
// (normalised, 0,0 the source's lower-left corner), multiplied by `tint`.
struct Quad {
    Rect local;
    Rect uv{0.f, 0.f, 1.f, 1.f};
    Color tint{1.f, 1.f, 1.f, 1.f};
};

// Target pixels a drawing may touch: columns x0 <= x < x1, rows y0 <= y < y1 (also
// clipped to the target).
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 1 << 30, y1 = 1 << 30;
};

// A frame buffer of the given size, opaque black (a screen) or transparent (a texture).
RgbaImage MakeFrame(int width, int height, Color clear);
void Clear(RgbaImage& frame, Color clear);
// Sets the pixels of `box` (clipped to the frame) to `clear`.
void Clear(RgbaImage& frame, Color clear, PixelBox box);

// Premultiplied copies of the texel boxes that a run of drawing reads, each made once for
// all the quads that show it. Only for sources whose pixels stay as they are while the
// cache is in use (a DrawList's playing); boxes above kMaxTexels are not kept.
class TexelCache {
  public:
    static constexpr std::size_t kMaxEntries = 16;
    static constexpr std::size_t kMaxTexels = 1u << 18;

    // The premultiplied texels of `source`'s box (set), made when not yet kept; nullptr
    // when the box is too large to keep.
    const std::uint8_t* Premultiplied(const PixelSource& source);

  private:
    struct Entry {
        const std::uint8_t* pixels;
        int width, height, boxX0, boxY0, boxX1, boxY1;
        std::vector<std::uint8_t> texels;
    };
    std::vector<Entry> entries_;
    std::size_t next_ = 0;  // the entry replaced when full
};

// Draws `quad` mapped by `toPixels` into the part `clip` of `target`. Nothing is drawn for an empty
// source, a rectangle without area, a singular map or a fully transparent tint. With a
// `cache`, the source's premultiplied texels come from it.
void DrawQuad(RgbaImage& target, const Affine2D& toPixels, const Quad& quad,
              const PixelSource& source, PixelBox clip = {}, TexelCache* cache = nullptr);

}  // namespace engine::render
