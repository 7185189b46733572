#include "platform/render/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::render {

namespace {

// Pixels are worked in 16-bit integer lanes, four channels a pixel: a `Lanes` holds two
// (or the two texels of a row of a bilinear sample); a single pixel sits in the low half.
// Integer arithmetic gives the same bytes whether the compiler makes SSE2 or NEON
// instructions of it or plain ones.
using Lanes = std::uint16_t __attribute__((vector_size(16)));
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));

#define TESSEL_INLINE inline __attribute__((always_inline))

constexpr float kByte = 1.f / 255.f;
// Weights and factors are 8.8 fixed point: 256 is one.
constexpr int kOne = 256;

// A channel 0..1 as a byte; out of range clamps, NaN (a colour made of one) is 0.
std::uint8_t ToByte(float value) {
    const float bounded = value > 0.f ? std::min(value, 1.f) : 0.f;
    return static_cast<std::uint8_t>(bounded * 255.f + 0.5f);
}

// A factor 0..1 (clamped; NaN is 0) in 8.8 fixed point.
int Fixed(float value) {
    const float bounded = value > 0.f ? std::min(value, 1.f) : 0.f;
    return static_cast<int>(bounded * kOne + 0.5f);
}

TESSEL_INLINE Lanes Splat(int value) {
    const auto v = static_cast<std::uint16_t>(value);
    return Lanes{v, v, v, v, v, v, v, v};
}

// x / 255 rounded to nearest, exact for every x up to 65279.
TESSEL_INLINE Lanes Div255(Lanes x) {
    const Lanes rounded = x + 128;
    return (rounded + (rounded >> 8)) >> 8;
}

// Eight bytes (two RGBA texels, `low` first) as lanes.
TESSEL_INLINE Lanes Widen(std::uint32_t low, std::uint32_t high) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(low)),
                                             _mm_cvtsi32_si128(static_cast<int>(high)));
    const __m128i lanes = _mm_unpacklo_epi8(bytes, _mm_setzero_si128());
    Lanes out;
    __builtin_memcpy(&out, &lanes, sizeof out);
    return out;
#else
    Bytes8 bytes;
    __builtin_memcpy(&bytes, &low, 4);
    __builtin_memcpy(reinterpret_cast<std::uint8_t*>(&bytes) + 4, &high, 4);
    return __builtin_convertvector(bytes, Lanes);
#endif
}

TESSEL_INLINE std::uint32_t Texel32(const std::uint8_t* p) {
    std::uint32_t value;
    __builtin_memcpy(&value, p, 4);
    return value;
}

// The low pixel's lanes as bytes, each at most 255 (saturated: a blend's rounding may
// pass it by one).
TESSEL_INLINE void StorePixel(std::uint8_t* p, Lanes value) {
#if defined(__SSE2__)
    __m128i lanes;
    __builtin_memcpy(&lanes, &value, sizeof lanes);
    const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(lanes, lanes));
    __builtin_memcpy(p, &bytes, 4);
#else
    for (int c = 0; c < 4; ++c)
        p[c] = static_cast<std::uint8_t>(std::min<int>(value[c], 255));
#endif
}

// Both pixels' lanes as bytes, saturated as StorePixel does.
TESSEL_INLINE void StorePair(std::uint8_t* p, Lanes value) {
#if defined(__SSE2__)
    __m128i lanes;
    __builtin_memcpy(&lanes, &value, sizeof lanes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(lanes, lanes));
#else
    for (int c = 0; c < 8; ++c)
        p[c] = static_cast<std::uint8_t>(std::min<int>(value[c], 255));
#endif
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

// How texels are stored: one alpha byte (white), straight RGBA, or RGBA already
// premultiplied (Premultiply below).
enum class Texels { Alpha, Straight, Premultiplied };

// Texels premultiplied: each colour channel times the texel's alpha / 255 (rounded), the
// alpha kept. A transparent texel adds no colour to a mix.
TESSEL_INLINE Lanes Premultiply(Lanes texels) {
    return Div255(texels * __builtin_shufflevector(texels, Splat(255), 3, 3, 3, 8, 7, 7, 7, 8));
}

// Where the texels are: texel (x, y) of the source is at index (y - y0) * stride + x - x0.
struct TexelGrid {
    const std::uint8_t* pixels;
    std::size_t stride;
    int x0, y0;
    std::size_t Row(int y) const { return static_cast<std::size_t>(y - y0) * stride; }
    std::size_t At(std::size_t row, int x) const { return row + static_cast<std::size_t>(x - x0); }
};

// Two texels of a row, premultiplied, `first` in the low half.
template <Texels Kind>
TESSEL_INLINE Lanes TexelPair(const TexelGrid& grid, std::size_t first, std::size_t second) {
    if constexpr (Kind == Texels::Alpha) {
        const std::uint16_t a = grid.pixels[first], b = grid.pixels[second];
        return Lanes{a, a, a, a, b, b, b, b};
    } else {
        const Lanes texels =
            Widen(Texel32(grid.pixels + first * 4), Texel32(grid.pixels + second * 4));
        return Kind == Texels::Premultiplied ? texels : Premultiply(texels);
    }
}

// Writes the premultiplied texels of the source's box to `out`, row after row.
void PremultiplyBox(const PixelSource& source, std::uint8_t* out) {
    const int width = source.boxX1 - source.boxX0;
    for (int y = source.boxY0; y < source.boxY1; ++y) {
        const std::uint8_t* in =
            source.pixels + (static_cast<std::size_t>(y) * source.width + source.boxX0) * 4;
        for (int x = 0; x < width; x += 2) {
            const bool both = x + 1 < width;
            const Lanes pair =
                Premultiply(Widen(Texel32(in + x * 4), both ? Texel32(in + x * 4 + 4) : 0));
            StorePixel(out + x * 4, pair);
            if (both)
                StorePixel(out + x * 4 + 4,
                           __builtin_shufflevector(pair, pair, 4, 5, 6, 7, 4, 5, 6, 7));
        }
        out += static_cast<std::size_t>(width) * 4;
    }
}

std::size_t BoxTexels(const PixelSource& source) {
    return static_cast<std::size_t>(source.boxX1 - source.boxX0) *
           static_cast<std::size_t>(source.boxY1 - source.boxY0);
}

// The premultiplied texels of the source's box, for a quad that reads them many times
// (kept between quads, so drawing allocates nothing once it is large enough).
const std::uint8_t* PremultipliedBox(const PixelSource& source) {
    thread_local std::vector<std::uint8_t> box;
    box.resize(BoxTexels(source) * 4);
    PremultiplyBox(source, box.data());
    return box.data();
}

// p + (q - p) * weight / 256 per lane, rounded; p and q at most 255. The lanes wrap
// around 2^16 on the way (q - p may be negative), but the sum p * (256 - weight) +
// q * weight they end at lies in 0..65280, so it is exact.
TESSEL_INLINE Lanes Lerp(Lanes p, Lanes q, int weight) {
    return ((p << 8) + (q - p) * Splat(weight) + 128) >> 8;
}

// Where one axis of a sample falls: the texels to read (inside the texel box) and, for
// bilinear sampling, how far it lies from the first towards the second (8.8).
struct Tap {
    int first, second;
    int weight;
};

// Lerp with a weight per lane.
TESSEL_INLINE Lanes LerpBy(Lanes p, Lanes q, Lanes weights) {
    return ((p << 8) + (q - p) * weights + 128) >> 8;
}

// A texel coordinate along a row or column of target pixels, in 1/65536 texels: at pixel
// i it is start + i * step, clamped to lo..hi (the uv rect's edges). Integer steps give
// every pixel the same coordinate whichever pixel a row starts from.
struct TexelLine {
    std::int64_t start, step, lo, hi;
    int boxLo, boxHi;  // the texel box on this axis
};

// In 1/65536 texels, kept where int64 and the taps' ints hold it (NaN to the low end).
std::int64_t Sixteenths(double texels) {
    constexpr double kLimit = 1099511627776.0;  // 2^40
    const double scaled = texels * 65536.0;
    return std::llround(scaled >= -kLimit ? std::min(scaled, kLimit) : -kLimit);
}

// The line whose pixel 0 lies at unit coordinate `unit` (0..1 across the quad), moving
// `unitStep` a pixel, over the part origin..origin+size of an axis of `texels` texels.
TexelLine LineOf(float unit, float unitStep, float origin, float size, int texels, int boxLo,
                 int boxHi) {
    const double scale = static_cast<double>(size) * texels;
    const std::int64_t from = Sixteenths(static_cast<double>(origin) * texels);
    const std::int64_t to = Sixteenths(static_cast<double>(origin) * texels + scale);
    return {Sixteenths(static_cast<double>(origin) * texels + unit * scale),
            Sixteenths(unitStep * scale),
            std::min(from, to),
            std::max(from, to),
            boxLo,
            boxHi};
}

// The tap at pixel `i` of `line`: the nearest texel, or the two around the coordinate
// less half a texel (texel centres).
template <bool Bilinear>
TESSEL_INLINE Tap TapAt(const TexelLine& line, int i) {
    const std::int64_t at = std::clamp(line.start + i * line.step, line.lo, line.hi);
    if constexpr (!Bilinear) {
        const int nearest = std::clamp(static_cast<int>(at >> 16), line.boxLo, line.boxHi - 1);
        return {nearest, nearest, 0};
    } else {
        const std::int64_t f = at - 32768;
        const auto texel = static_cast<int>(f >> 16);
        const int first = std::clamp(texel, line.boxLo, line.boxHi - 1);
        const int second = std::clamp(texel + 1, line.boxLo, line.boxHi - 1);
        // Both taps on one texel (an edge of the box): that texel alone.
        const int weight = first == second ? 0 : static_cast<int>(((f & 0xffff) + 128) >> 8);
        return {first, second, weight};
    }
}

// The premultiplied colour (low half) at the crossing of tap `x` with rows `row0` and
// `row1` (TexelGrid::Row) and row weight `wy`: the nearest texel, or the four mixed. A
// sample on a texel centre (both weights 0, as for a sprite drawn 1:1 on the pixel grid)
// reads that texel only.
template <Texels Kind, bool Bilinear>
TESSEL_INLINE Lanes Mix(const TexelGrid& grid, std::size_t row0, std::size_t row1, const Tap& x,
                        int wy) {
    const std::size_t first = grid.At(row0, x.first);
    if (!Bilinear || (x.weight | wy) == 0)
        return TexelPair<Kind>(grid, first, first);
    Lanes row = TexelPair<Kind>(grid, first, grid.At(row0, x.second));
    if (wy != 0)
        row = Lerp(row, TexelPair<Kind>(grid, grid.At(row1, x.first), grid.At(row1, x.second)), wy);
    return Lerp(row, __builtin_shufflevector(row, row, 4, 5, 6, 7, 4, 5, 6, 7), x.weight);
}

// Two samples at once (taps xa, ya in the low half, xb, yb in the high): the nearest
// texels, or each one's four mixed.
template <Texels Kind, bool Bilinear>
TESSEL_INLINE Lanes MixPair(const TexelGrid& grid, const Tap& xa, const Tap& ya, const Tap& xb,
                            const Tap& yb) {
    const std::size_t a0 = grid.Row(ya.first), b0 = grid.Row(yb.first);
    const Lanes firsts = TexelPair<Kind>(grid, grid.At(a0, xa.first), grid.At(b0, xb.first));
    if (!Bilinear || (xa.weight | ya.weight | xb.weight | yb.weight) == 0) {
        return firsts;  // both on texel centres (a sprite drawn 1:1 on the pixel grid)
    } else {
        const std::size_t a1 = grid.Row(ya.second), b1 = grid.Row(yb.second);
        const Lanes rowWeights =
            __builtin_shufflevector(Splat(ya.weight), Splat(yb.weight), 0, 1, 2, 3, 8, 9, 10, 11);
        const Lanes columnWeights =
            __builtin_shufflevector(Splat(xa.weight), Splat(xb.weight), 0, 1, 2, 3, 8, 9, 10, 11);
        const Lanes seconds = TexelPair<Kind>(grid, grid.At(a0, xa.second), grid.At(b0, xb.second));
        const Lanes firstsAbove =
            TexelPair<Kind>(grid, grid.At(a1, xa.first), grid.At(b1, xb.first));
        const Lanes secondsAbove =
            TexelPair<Kind>(grid, grid.At(a1, xa.second), grid.At(b1, xb.second));
        return LerpBy(LerpBy(firsts, firstsAbove, rowWeights),
                      LerpBy(seconds, secondsAbove, rowWeights), columnWeights);
    }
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

// Straight-alpha "over" of a premultiplied colour on a pixel that is not opaque: the
// result's colour is divided by its alpha, which integers would round too coarsely.
void BlendOverTranslucent(std::uint8_t* pixel, Lanes source) {
    const float sa = source[3] * kByte;
    const float keep = pixel[3] * kByte * (1.f - sa);
    const float outA = sa + keep;
    for (int c = 0; c < 3; ++c)
        pixel[c] = ToByte((source[c] * kByte + pixel[c] * kByte * keep) / outA);
    pixel[3] = ToByte(outA);
}

// Straight-alpha "over": the premultiplied source colour (low half) on top of the pixel.
// An opaque source replaces the pixel without blending. Over an opaque pixel (the
// screen's) one formula does the rest without a branch: a transparent source leaves the
// pixel as it was, and the result's alpha is sa + (255 - sa), opaque. Over a pixel that
// is not opaque, a transparent source is skipped.
TESSEL_INLINE void Blend(std::uint8_t* pixel, Lanes source) {
    const int sa = source[3];
    if (sa != 255) {
        if (pixel[3] != 255) {
            if (sa != 0)
                BlendOverTranslucent(pixel, source);
            return;
        }
        const Lanes keep =
            Splat(255) - __builtin_shufflevector(source, source, 3, 3, 3, 3, 3, 3, 3, 3);
        source += Div255(Widen(Texel32(pixel), 0) * keep);
    }
    StorePixel(pixel, source);
}

// Blend for two neighbouring pixels (the low half on the first). Over two opaque pixels
// one formula does both; otherwise each as Blend.
TESSEL_INLINE void BlendPair(std::uint8_t* pixels, Lanes source) {
    if (pixels[3] != 255 || pixels[7] != 255) {
        Blend(pixels, source);
        Blend(pixels + 4, __builtin_shufflevector(source, source, 4, 5, 6, 7, 4, 5, 6, 7));
        return;
    }
    const Lanes keep = Splat(255) - __builtin_shufflevector(source, source, 3, 3, 3, 3, 7, 7, 7, 7);
    source += Div255(Widen(Texel32(pixels), Texel32(pixels + 4)) * keep);
    StorePair(pixels, source);
}

// The premultiplied texel times the tint and coverage (`factor`, 8.8 per channel).
TESSEL_INLINE Lanes Tinted(Lanes texel, Lanes factor) {
    return (texel * factor + 128) >> 8;
}

// `factor` times a coverage in 8.8 below one.
TESSEL_INLINE Lanes Covered(Lanes factor, int coverage) {
    return (factor * Splat(coverage) + 128) >> 8;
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

// The tint as 8.8 factors of a premultiplied texel (both halves): the colour channels
// times the tint's colour and alpha, the alpha times the tint's alpha (each clamped to
// 0..1, so a tint never brightens).
Lanes TintFactor(const Color& tint) {
    const float alpha = tint.a > 0.f ? std::min(tint.a, 1.f) : 0.f;
    auto channel = [alpha](float value) {
        return static_cast<std::uint16_t>(
            Fixed((value > 0.f ? std::min(value, 1.f) : 0.f) * alpha));
    };
    const std::uint16_t r = channel(tint.r), g = channel(tint.g), b = channel(tint.b);
    const auto a = static_cast<std::uint16_t>(Fixed(alpha));
    return Lanes{r, g, b, a, r, g, b, a};
}

// A quad whose sides run along the pixel grid (no rotation, no shear) has the same unit
// u in every row of a column and the same v in every column of a row: its taps are
// worked out once per column and once per row, and its edges are not smoothed, so the
// covered pixels of a row are one run at the full tint.
template <Texels Kind, bool Bilinear>
void DrawAlignedSpan(RgbaImage& target, const Affine2D& toUnit, const Quad& quad,
                     const PixelSource& source, const TexelGrid& grid, const Span& span) {
    const Lanes factor = TintFactor(quad.tint);
    // Per column, its tap (kept between quads, so drawing allocates nothing once it is
    // large enough); the covered columns are one run, columns first..end.
    thread_local std::vector<Tap> columnTaps;
    columnTaps.clear();
    const float rowU = toUnit.c * (span.y0 + 0.5f) + toUnit.tx;
    const TexelLine columns = LineOf(toUnit.a * 0.5f + rowU, toUnit.a, quad.uv.x, quad.uv.width,
                                     source.width, source.boxX0, source.boxX1);
    const TexelLine rows =
        LineOf(toUnit.d * 0.5f + toUnit.b * (span.x0 + 0.5f) + toUnit.ty, toUnit.d, quad.uv.y,
               quad.uv.height, source.height, source.boxY0, source.boxY1);
    int first = span.x1, end = span.x0;
    for (int x = span.x0; x < span.x1; ++x) {
        if (Coverage(toUnit.a * (x + 0.5f) + rowU, 0.f) > 0.f) {
            first = std::min(first, x);
            end = x + 1;
        }
        columnTaps.push_back(TapAt<Bilinear>(columns, x));
    }
    for (int y = span.y0; y < span.y1; ++y) {
        const float v = toUnit.b * (span.x0 + 0.5f) + toUnit.d * (y + 0.5f) + toUnit.ty;
        if (!(Coverage(v, 0.f) > 0.f))
            continue;
        const Tap tapY = TapAt<Bilinear>(rows, y);
        const std::size_t row0 = grid.Row(tapY.first), row1 = grid.Row(tapY.second);
        std::uint8_t* row = target.rgba.data() + static_cast<std::size_t>(y) * target.width * 4;
        const auto tapX = [&](int x) { return columnTaps[static_cast<std::size_t>(x - span.x0)]; };
        int x = first;
        for (; x + 1 < end; x += 2)  // two pixels at a time
            BlendPair(
                row + static_cast<std::size_t>(x) * 4,
                Tinted(MixPair<Kind, Bilinear>(grid, tapX(x), tapY, tapX(x + 1), tapY), factor));
        if (x < end)
            Blend(row + static_cast<std::size_t>(x) * 4,
                  Tinted(Mix<Kind, Bilinear>(grid, row0, row1, tapX(x), tapY.weight), factor));
    }
}

// Draws the quad over `span`, every pixel sampled at its centre.
template <Texels Kind, bool Bilinear>
void DrawSpan(RgbaImage& target, const Affine2D& toUnit, const Quad& quad,
              const PixelSource& source, const TexelGrid& grid, const Span& span) {
    if (toUnit.b == 0.f && toUnit.c == 0.f)
        return DrawAlignedSpan<Kind, Bilinear>(target, toUnit, quad, source, grid, span);
    const Lanes factor = TintFactor(quad.tint);
    // Pixels per unit of u and of v across the rectangle's edges; 0 for a side whose
    // edges run along the pixel grid (those are not smoothed).
    const float pixelsPerU = Slanted(toUnit.a, toUnit.c)
                                 ? 1.f / std::sqrt(toUnit.a * toUnit.a + toUnit.c * toUnit.c)
                                 : 0.f;
    const float pixelsPerV = Slanted(toUnit.b, toUnit.d)
                                 ? 1.f / std::sqrt(toUnit.b * toUnit.b + toUnit.d * toUnit.d)
                                 : 0.f;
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
        const TexelLine columns = LineOf(toUnit.a * 0.5f + rowU, toUnit.a, quad.uv.x, quad.uv.width,
                                         source.width, source.boxX0, source.boxX1);
        const TexelLine rows = LineOf(toUnit.b * 0.5f + rowV, toUnit.b, quad.uv.y, quad.uv.height,
                                      source.height, source.boxY0, source.boxY1);
        // The tint times pixel x's coverage (0 outside).
        const auto factorAt = [&](int x) {
            const float centreX = x + 0.5f;
            const float u = toUnit.a * centreX + rowU;
            const float v = toUnit.b * centreX + rowV;
            const int coverage = Fixed(Coverage(u, pixelsPerU) * Coverage(v, pixelsPerV));
            return coverage == kOne ? factor : Covered(factor, coverage);
        };
        int x = begin;
        // Two pixels at a time: pixel x in the low half, x + 1 in the high.
        for (; x + 1 < end; x += 2) {
            const Lanes factors =
                __builtin_shufflevector(factorAt(x), factorAt(x + 1), 0, 1, 2, 3, 8, 9, 10, 11);
            if (factors[3] == 0 && factors[7] == 0)
                continue;
            const Tap x0 = TapAt<Bilinear>(columns, x), x1 = TapAt<Bilinear>(columns, x + 1);
            const Tap y0 = TapAt<Bilinear>(rows, x), y1 = TapAt<Bilinear>(rows, x + 1);
            const Lanes texels = MixPair<Kind, Bilinear>(grid, x0, y0, x1, y1);
            BlendPair(row + static_cast<std::size_t>(x) * 4, Tinted(texels, factors));
        }
        if (x < end) {
            const Lanes pixelFactor = factorAt(x);
            if (pixelFactor[3] == 0)
                continue;
            const Tap tapY = TapAt<Bilinear>(rows, x);
            const Lanes texel =
                Mix<Kind, Bilinear>(grid, grid.Row(tapY.first), grid.Row(tapY.second),
                                    TapAt<Bilinear>(columns, x), tapY.weight);
            Blend(row + static_cast<std::size_t>(x) * 4, Tinted(texel, pixelFactor));
        }
    }
}

template <Texels Kind>
void DrawSpanOf(RgbaImage& target, const Affine2D& toUnit, const Quad& quad,
                const PixelSource& source, const TexelGrid& grid, const Span& span) {
    source.bilinear ? DrawSpan<Kind, true>(target, toUnit, quad, source, grid, span)
                    : DrawSpan<Kind, false>(target, toUnit, quad, source, grid, span);
}

}  // namespace

PixelSource PixelSource::White() {
    static const std::uint8_t white[4] = {255, 255, 255, 255};
    return {white, 1, 1, 4, false};
}

PixelSource PixelSource::Within(Rect texels) const {
    PixelSource boxed = *this;
    auto bound = [](float value, int size) {  // NaN to 0
        return static_cast<int>(value > 0.f ? std::min(value, static_cast<float>(size)) : 0.f);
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
              const PixelSource& unboxed, PixelBox clip, TexelCache* cache) {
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
    const TexelGrid texels{source.pixels, static_cast<std::size_t>(source.width), 0, 0};
    if (source.channels == 1)
        return DrawSpanOf<Texels::Alpha>(target, toUnit, quad, source, texels, span);
    // Texels read several times each are premultiplied once, before the loop.
    const std::uint8_t* premultiplied = cache ? cache->Premultiplied(source) : nullptr;
    if (!premultiplied && BoxTexels(source) <= 2u * static_cast<std::size_t>(x1 - x0) * (y1 - y0))
        premultiplied = PremultipliedBox(source);
    if (!premultiplied)
        return DrawSpanOf<Texels::Straight>(target, toUnit, quad, source, texels, span);
    const TexelGrid box{premultiplied, static_cast<std::size_t>(source.boxX1 - source.boxX0),
                        source.boxX0, source.boxY0};
    DrawSpanOf<Texels::Premultiplied>(target, toUnit, quad, source, box, span);
}

const std::uint8_t* TexelCache::Premultiplied(const PixelSource& unboxed) {
    const PixelSource source = Boxed(unboxed);
    for (const Entry& entry : entries_)
        if (entry.pixels == source.pixels && entry.width == source.width &&
            entry.height == source.height && entry.boxX0 == source.boxX0 &&
            entry.boxY0 == source.boxY0 && entry.boxX1 == source.boxX1 &&
            entry.boxY1 == source.boxY1)
            return entry.texels.data();
    if (source.channels != 4 || BoxTexels(source) > kMaxTexels)
        return nullptr;
    Entry* entry = nullptr;
    if (entries_.size() < kMaxEntries) {
        entry = &entries_.emplace_back();
    } else {  // the oldest goes
        entry = &entries_[next_];
        next_ = (next_ + 1) % kMaxEntries;
    }
    entry->pixels = source.pixels;
    entry->width = source.width, entry->height = source.height;
    entry->boxX0 = source.boxX0, entry->boxY0 = source.boxY0;
    entry->boxX1 = source.boxX1, entry->boxY1 = source.boxY1;
    entry->texels.resize(BoxTexels(source) * 4);
    PremultiplyBox(source, entry->texels.data());
    return entry->texels.data();
}

#undef TESSEL_INLINE

}  // namespace engine::render
