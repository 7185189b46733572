#include "platform/render/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

namespace engine::render {

namespace {

// Four channels (r, g, b, a) at once. Each lane does exactly what one float would, in
// the same order (the compiler vectorises without fusing or reordering), so the bytes are
// those of channel-by-channel arithmetic.
using Rgba = float __attribute__((vector_size(16)));
using Int4 = std::int32_t __attribute__((vector_size(16)));

#define TESSEL_INLINE inline __attribute__((always_inline))

constexpr float kByte = 1.f / 255.f;

TESSEL_INLINE Rgba FromBytes(const std::uint8_t* p) {
    const Int4 channels{p[0], p[1], p[2], p[3]};
    return __builtin_convertvector(channels, Rgba);
}

// A channel 0..1 as a byte; out of range clamps, NaN (a colour made of one) is 0.
std::uint8_t ToByte(float value) {
    const float bounded = value > 0.f ? std::min(value, 1.f) : 0.f;
    return static_cast<std::uint8_t>(bounded * 255.f + 0.5f);
}
// The same for four channels.
TESSEL_INLINE Int4 ToBytes(Rgba value) {
    const Rgba zero{}, one = zero + 1.f;
    const Rgba bounded = value > zero ? (one < value ? one : value) : zero;
    return __builtin_convertvector(bounded * 255.f + 0.5f, Int4);
}

// The source with its texel box set (the whole source when it has none).
PixelSource Boxed(const PixelSource& source) {
    if (source.boxX1 > source.boxX0 && source.boxY1 > source.boxY0)
        return source;
    PixelSource boxed = source;
    boxed.boxX0 = boxed.boxY0 = 0;
    boxed.boxX1 = source.width;
    boxed.boxY1 = source.height;
    return boxed;
}

// The texel at `at` (an index into the source), as 0..255 channels.
template <int Channels>
TESSEL_INLINE Rgba Load(const std::uint8_t* pixels, std::size_t at) {
    if constexpr (Channels == 1)
        return Rgba{255.f, 255.f, 255.f, static_cast<float>(pixels[at])};
    else
        return FromBytes(pixels + at * 4);
}

// A texel coordinate kept where it converts to int (any u or v, even NaN, may come in).
float Bounded(float coordinate, int size) {
    return coordinate >= -1.f ? std::min(coordinate, static_cast<float>(size) + 1.f) : -1.f;
}

// floor() of a value Bounded keeps, as an int.
TESSEL_INLINE int Floor(float value) {
    const int truncated = static_cast<int>(value);
    return truncated - (value < static_cast<float>(truncated) ? 1 : 0);
}

// Where one axis of a sample falls: the texels to read (inside the texel box) and, for
// bilinear sampling, how far it lies from the first towards the second.
struct Tap {
    int first, second;
    float weight;
};

// The tap for normalised coordinate `t` on an axis of `size` texels, the box lo..hi.
template <bool Bilinear>
TESSEL_INLINE Tap TapAt(float t, int size, int lo, int hi) {
    const float at = Bounded(t * size, size);
    if constexpr (!Bilinear) {
        const int nearest = std::clamp(Floor(at), lo, hi - 1);
        return {nearest, nearest, 0.f};
    } else {
        const float f = at - 0.5f;
        const int i = Floor(f);
        return {std::clamp(i, lo, hi - 1), std::clamp(i + 1, lo, hi - 1),
                f - static_cast<float>(i)};
    }
}

// The colour at the crossing of tap `x` with rows `row0` and `row1` (indices of their
// first texels): the nearest texel, or the four mixed.
template <int Channels, bool Bilinear>
TESSEL_INLINE Rgba Mix(const std::uint8_t* pixels, std::size_t row0, std::size_t row1, const Tap& x,
                       float ty) {
    const Rgba p00 = Load<Channels>(pixels, row0 + x.first);
    if constexpr (!Bilinear) {
        return p00 * kByte;
    } else {
        const float tx = x.weight;
        const Rgba p10 = Load<Channels>(pixels, row0 + x.second);
        const Rgba p01 = Load<Channels>(pixels, row1 + x.first);
        const Rgba p11 = Load<Channels>(pixels, row1 + x.second);
        // Premultiplied: each texel's colour counts by its alpha (with four equal alphas
        // the plain mix is the same, and cheaper).
        if (p00[3] == p10[3] && p00[3] == p01[3] && p00[3] == p11[3]) {
            const Rgba bottom = p00 + (p10 - p00) * tx;
            const Rgba top = p01 + (p11 - p01) * tx;
            return (bottom + (top - bottom) * ty) * kByte;
        }
        // Colours times their alpha (the alpha lane times 1, unchanged).
        const auto premultiplied = [](Rgba p) {
            return p * Rgba{p[3] * kByte, p[3] * kByte, p[3] * kByte, 1.f};
        };
        const Rgba q00 = premultiplied(p00), q10 = premultiplied(p10);
        const Rgba q01 = premultiplied(p01), q11 = premultiplied(p11);
        const Rgba bottom = q00 + (q10 - q00) * tx;
        const Rgba top = q01 + (q11 - q01) * tx;
        Rgba mixed = bottom + (top - bottom) * ty;
        const float alpha = mixed[3] * kByte;
        if (!(alpha > 0.f))
            return Rgba{};
        mixed *= kByte / alpha;
        mixed[3] = alpha;
        return mixed;
    }
}

// Samples at normalised (u, v): the nearest texel, or between the four nearest texel
// centres, clamped to the source's texel box (Boxed).
template <int Channels, bool Bilinear>
TESSEL_INLINE Rgba Sample(const PixelSource& source, float u, float v) {
    const Tap x = TapAt<Bilinear>(u, source.width, source.boxX0, source.boxX1);
    const Tap y = TapAt<Bilinear>(v, source.height, source.boxY0, source.boxY1);
    const auto width = static_cast<std::size_t>(source.width);
    return Mix<Channels, Bilinear>(source.pixels, y.first * width, y.second * width, x, y.weight);
}

// Whether edges whose unit coordinate changes by (dx, dy) per pixel slant across the
// pixel grid (a rotation that is not a quarter turn).
bool Slanted(float dx, float dy) {
    const float small = std::min(std::abs(dx), std::abs(dy));
    return small > 1e-5f * std::max(std::abs(dx), std::abs(dy));
}

// How much of a pixel lies inside the edges at 0 and 1 of a side, from the centre's
// position `t` on it. Edges along the pixel grid (`pixels` 0) cover a pixel whose centre
// is inside, half-open, so rectangles sharing an edge never cover a pixel twice (the
// pieces of a nine-sliced image join without seams). Slanted edges (`pixels` pixels
// per unit) are smoothed: the distance inside the nearer edge plus a half, in 0..1;
// within a 1/1024 of 0 or 1 it is 0 or 1, so the bytes do not hang on float rounding.
TESSEL_INLINE float Coverage(float t, float pixels) {
    if (pixels == 0.f)
        return t >= 0.f && t < 1.f ? 1.f : 0.f;
    const float inside = std::min(t, 1.f - t) * pixels + 0.5f;
    if (inside >= 1.f - 1.f / 1024.f)
        return 1.f;
    return inside > 1.f / 1024.f ? inside : 0.f;
}

// Straight-alpha "over": the source colour with alpha `sa` on top of the pixel.
TESSEL_INLINE void Blend(std::uint8_t* pixel, Rgba source) {
    const float sa = source[3];
    if (sa <= 0.f)
        return;
    Int4 out;
    if (sa >= 1.f) {  // opaque: the source replaces the pixel
        out = ToBytes(source);
        pixel[0] = static_cast<std::uint8_t>(out[0]), pixel[1] = static_cast<std::uint8_t>(out[1]),
        pixel[2] = static_cast<std::uint8_t>(out[2]);
        pixel[3] = 255;
        return;
    }
    const Rgba below = FromBytes(pixel) * kByte;
    if (pixel[3] == 255) {  // over an opaque pixel the result stays opaque
        const float keep = 1.f - sa;
        out = ToBytes(source * sa + below * keep);
    } else {
        const float da = pixel[3] * kByte;
        const float keep = da * (1.f - sa);
        const float outA = sa + keep;
        const float inv = 1.f / outA;
        out = ToBytes((source * sa + below * keep) * inv);
        pixel[3] = ToByte(outA);
    }
    pixel[0] = static_cast<std::uint8_t>(out[0]), pixel[1] = static_cast<std::uint8_t>(out[1]),
    pixel[2] = static_cast<std::uint8_t>(out[2]);
}

// The target pixels a quad's corners span, clipped.
struct Span {
    int x0, y0, x1, y1;
};

// The columns of row centre `rowU`/`rowV` (the unit coordinates at x = 0) whose centres
// lie within half a pixel of the inside, one more each side for rounding; the coverage
// decides. Empty when none.
void RowRange(const Affine2D& toUnit, float rowU, float rowV, float pixelsPerU, float pixelsPerV,
              float& from, float& to) {
    for (const auto& [start, step, scale] :
         {std::tuple{rowU, toUnit.a, pixelsPerU}, std::tuple{rowV, toUnit.b, pixelsPerV}}) {
        const float low = scale > 0.f ? -0.5f / scale : 0.f;
        const float high = scale > 0.f ? 1.f + 0.5f / scale : 1.f;
        if (step == 0.f) {
            if (!(start >= low && start < high))
                from = to;
            continue;
        }
        const float a = (low - start) / step - 0.5f, b = (high - start) / step - 0.5f;
        from = std::max(from, std::floor(std::min(a, b)) - 1.f);
        to = std::min(to, std::ceil(std::max(a, b)) + 2.f);
    }
}

// The colour a pixel gets: the texel times the tint, its alpha times the coverage.
TESSEL_INLINE Rgba Tinted(Rgba texel, const Rgba& tint, float coverage) {
    texel *= tint;
    texel[3] *= coverage;
    return texel;
}

// Draws the quad over `span`, every pixel sampled at its centre. A quad whose sides run
// along the pixel grid (no rotation, no shear) has the same unit u in every row of a
// column and the same v in every column of a row: its taps and coverages are worked out
// once per column and once per row, with the same arithmetic as the general case, so
// the bytes are the same either way.
template <int Channels, bool Bilinear>
void DrawSpan(RgbaImage& target, const Affine2D& toUnit, const Quad& quad,
              const PixelSource& source, const Span& span) {
    const Rgba tint{quad.tint.r, quad.tint.g, quad.tint.b, quad.tint.a};
    // Pixels per unit of u and of v across the rectangle's edges; 0 for a side whose
    // edges run along the pixel grid (those are not smoothed).
    const float pixelsPerU = Slanted(toUnit.a, toUnit.c)
                                 ? 1.f / std::sqrt(toUnit.a * toUnit.a + toUnit.c * toUnit.c)
                                 : 0.f;
    const float pixelsPerV = Slanted(toUnit.b, toUnit.d)
                                 ? 1.f / std::sqrt(toUnit.b * toUnit.b + toUnit.d * toUnit.d)
                                 : 0.f;
    const auto texelRow = static_cast<std::size_t>(source.width);
    const bool gridAligned = toUnit.b == 0.f && toUnit.c == 0.f;
    // Per column of a grid-aligned quad: its tap and its coverage across u (kept between
    // quads, so drawing allocates nothing once they are large enough).
    thread_local std::vector<Tap> columnTaps;
    thread_local std::vector<float> columnCoverage;
    float alignedRowU = 0.f;
    if (gridAligned) {
        alignedRowU = toUnit.c * (span.y0 + 0.5f) + toUnit.tx;
        columnTaps.resize(static_cast<std::size_t>(span.x1 - span.x0));
        columnCoverage.resize(columnTaps.size());
        for (int x = span.x0; x < span.x1; ++x) {
            const float u = toUnit.a * (x + 0.5f) + alignedRowU;
            const auto i = static_cast<std::size_t>(x - span.x0);
            columnCoverage[i] = Coverage(u, pixelsPerU);
            columnTaps[i] = TapAt<Bilinear>(quad.uv.x + std::clamp(u, 0.f, 1.f) * quad.uv.width,
                                            source.width, source.boxX0, source.boxX1);
        }
    }
    for (int y = span.y0; y < span.y1; ++y) {
        const float centreY = y + 0.5f;
        const float rowU = toUnit.c * centreY + toUnit.tx;
        const float rowV = toUnit.d * centreY + toUnit.ty;
        float from = static_cast<float>(span.x0), to = static_cast<float>(span.x1);
        RowRange(toUnit, rowU, rowV, pixelsPerU, pixelsPerV, from, to);
        if (!(from < to))
            continue;
        std::uint8_t* row = target.rgba.data() + static_cast<std::size_t>(y) * target.width * 4;
        const int begin = static_cast<int>(from), end = static_cast<int>(to);
        if (gridAligned) {
            const float v = toUnit.b * (span.x0 + 0.5f) + rowV;
            const float rowCoverage = Coverage(v, pixelsPerV);
            if (!(rowCoverage > 0.f))
                continue;
            const Tap tapY = TapAt<Bilinear>(quad.uv.y + std::clamp(v, 0.f, 1.f) * quad.uv.height,
                                             source.height, source.boxY0, source.boxY1);
            const std::size_t row0 = tapY.first * texelRow, row1 = tapY.second * texelRow;
            for (int x = begin; x < end; ++x) {
                const auto i = static_cast<std::size_t>(x - span.x0);
                const float coverage = columnCoverage[i] * rowCoverage;
                if (!(coverage > 0.f))
                    continue;
                const Rgba texel =
                    Mix<Channels, Bilinear>(source.pixels, row0, row1, columnTaps[i], tapY.weight);
                Blend(row + static_cast<std::size_t>(x) * 4, Tinted(texel, tint, coverage));
            }
            continue;
        }
        for (int x = begin; x < end; ++x) {
            const float centreX = x + 0.5f;
            const float u = toUnit.a * centreX + rowU;
            const float v = toUnit.b * centreX + rowV;
            const float coverage = Coverage(u, pixelsPerU) * Coverage(v, pixelsPerV);
            if (!(coverage > 0.f))  // NaN stays out too
                continue;
            const Rgba texel = Sample<Channels, Bilinear>(
                source, quad.uv.x + std::clamp(u, 0.f, 1.f) * quad.uv.width,
                quad.uv.y + std::clamp(v, 0.f, 1.f) * quad.uv.height);
            Blend(row + static_cast<std::size_t>(x) * 4, Tinted(texel, tint, coverage));
        }
    }
}

}  // namespace

PixelSource PixelSource::White() {
    static const std::uint8_t white[4] = {255, 255, 255, 255};
    return {white, 1, 1, 4, false};
}

PixelSource PixelSource::Within(Rect texels) const {
    PixelSource boxed = *this;
    auto bound = [](float value, int size) {
        return static_cast<int>(std::clamp(value, 0.f, static_cast<float>(size)));
    };
    boxed.boxX0 = bound(std::floor(texels.x), width);
    boxed.boxY0 = bound(std::floor(texels.y), height);
    boxed.boxX1 = bound(std::ceil(texels.x + texels.width), width);
    boxed.boxY1 = bound(std::ceil(texels.y + texels.height), height);
    return boxed;
}

RgbaImage MakeFrame(int width, int height, Color clear) {
    RgbaImage frame;
    frame.width = std::max(width, 0);
    frame.height = std::max(height, 0);
    frame.rgba.resize(static_cast<std::size_t>(frame.width) * frame.height * 4);
    Clear(frame, clear);
    return frame;
}

void Clear(RgbaImage& frame, Color clear) {
    Clear(frame, clear, {});
}

void Clear(RgbaImage& frame, Color clear, PixelBox box) {
    if (frame.rgba.size() < static_cast<std::size_t>(frame.width) * frame.height * 4)
        return;
    const std::uint8_t value[4] = {ToByte(clear.r), ToByte(clear.g), ToByte(clear.b),
                                   ToByte(clear.a)};
    const int x0 = std::max(box.x0, 0), x1 = std::min(box.x1, frame.width);
    const int y0 = std::max(box.y0, 0), y1 = std::min(box.y1, frame.height);
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = frame.rgba.data() + static_cast<std::size_t>(y) * frame.width * 4;
        for (int x = x0; x < x1; ++x)
            std::copy(value, value + 4, row + static_cast<std::size_t>(x) * 4);
    }
}

void DrawQuad(RgbaImage& target, const Affine2D& toPixels, const Quad& quad,
              const PixelSource& unboxed, PixelBox clip) {
    const PixelSource source = Boxed(unboxed);
    const Rect& r = quad.local;
    if (source.empty() || !(r.width > 0.f) || !(r.height > 0.f) || quad.tint.a <= 0.f ||
        toPixels.determinant() == 0.f || target.width <= 0 || target.height <= 0)
        return;
    // The pixels the rectangle's corners span, clipped to the target.
    const Vector2 corners[4] = {toPixels.Apply({r.x, r.y}), toPixels.Apply({r.x + r.width, r.y}),
                                toPixels.Apply({r.x, r.y + r.height}),
                                toPixels.Apply({r.x + r.width, r.y + r.height})};
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Vector2& corner : corners) {
        if (!std::isfinite(corner.x) || !std::isfinite(corner.y))
            return;
        minX = std::min(minX, corner.x), maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y), maxY = std::max(maxY, corner.y);
    }
    const float left = static_cast<float>(std::max(clip.x0, 0));
    const float bottom = static_cast<float>(std::max(clip.y0, 0));
    const float right = static_cast<float>(std::max(std::min(clip.x1, target.width), 0));
    const float top = static_cast<float>(std::max(std::min(clip.y1, target.height), 0));
    const int x0 = static_cast<int>(std::clamp(std::floor(minX), left, std::max(left, right)));
    const int y0 = static_cast<int>(std::clamp(std::floor(minY), bottom, std::max(bottom, top)));
    const int x1 = static_cast<int>(std::clamp(std::ceil(maxX), left, std::max(left, right)));
    const int y1 = static_cast<int>(std::clamp(std::ceil(maxY), bottom, std::max(bottom, top)));
    if (x0 >= x1 || y0 >= y1)
        return;

    // Target pixel centre -> position in the rectangle, normalised to 0..1 on each side.
    const Affine2D toUnit = Affine2D::Scale({1.f / r.width, 1.f / r.height}) *
                            Affine2D::Translation({-r.x, -r.y}) * toPixels.Inverse();
    const Span span{x0, y0, x1, y1};
    const bool bilinear = source.bilinear;
    if (source.channels == 1)
        bilinear ? DrawSpan<1, true>(target, toUnit, quad, source, span)
                 : DrawSpan<1, false>(target, toUnit, quad, source, span);
    else
        bilinear ? DrawSpan<4, true>(target, toUnit, quad, source, span)
                 : DrawSpan<4, false>(target, toUnit, quad, source, span);
}

#undef TESSEL_INLINE

}  // namespace engine::render
