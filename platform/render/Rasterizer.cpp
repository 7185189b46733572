#include "platform/render/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace engine::render {

namespace {

struct Rgba {
    float r, g, b, a;
};

// A channel 0..1 as a byte; out of range clamps, NaN (a colour made of one) is 0.
std::uint8_t ToByte(float value) {
    const float bounded = value > 0.f ? std::min(value, 1.f) : 0.f;
    return static_cast<std::uint8_t>(bounded * 255.f + 0.5f);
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

// The texel at (x, y), clamped to the texel box (Boxed), as 0..255 channels.
inline void Fetch(const PixelSource& source, int x, int y, float out[4]) {
    x = std::clamp(x, source.boxX0, source.boxX1 - 1);
    y = std::clamp(y, source.boxY0, source.boxY1 - 1);
    const std::size_t at = static_cast<std::size_t>(y) * source.width + x;
    if (source.channels == 1) {
        out[0] = out[1] = out[2] = 255.f;
        out[3] = source.pixels[at];
        return;
    }
    const std::uint8_t* p = source.pixels + at * 4;
    out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = p[3];
}

// A texel coordinate kept where it converts to int (any u or v, even NaN, may come in).
float Bounded(float coordinate, int size) {
    return coordinate >= -1.f ? std::min(coordinate, static_cast<float>(size) + 1.f) : -1.f;
}

// Samples at normalised (u, v): the nearest texel, or between the four nearest texel
// centres, clamped to the source's edges.
Rgba Sample(const PixelSource& source, float u, float v) {
    constexpr float k = 1.f / 255.f;
    const float x = Bounded(u * source.width, source.width);
    const float y = Bounded(v * source.height, source.height);
    float texel[4];
    if (!source.bilinear) {
        Fetch(source, static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)), texel);
        return {texel[0] * k, texel[1] * k, texel[2] * k, texel[3] * k};
    }
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float tx = fx - x0, ty = fy - y0;
    float p00[4], p10[4], p01[4], p11[4];
    Fetch(source, x0, y0, p00);
    Fetch(source, x0 + 1, y0, p10);
    Fetch(source, x0, y0 + 1, p01);
    Fetch(source, x0 + 1, y0 + 1, p11);
    // Premultiplied: each texel's colour counts by its alpha (with four equal alphas the
    // plain mix is the same, and cheaper).
    const bool evenAlpha = p00[3] == p10[3] && p00[3] == p01[3] && p00[3] == p11[3];
    float mixed[4];
    if (evenAlpha) {
        for (int c = 0; c < 4; ++c) {
            const float bottom = p00[c] + (p10[c] - p00[c]) * tx;
            const float top = p01[c] + (p11[c] - p01[c]) * tx;
            mixed[c] = (bottom + (top - bottom) * ty) * k;
        }
        return {mixed[0], mixed[1], mixed[2], mixed[3]};
    }
    for (float* p : {p00, p10, p01, p11})
        for (int c = 0; c < 3; ++c)
            p[c] *= p[3] * k;
    for (int c = 0; c < 4; ++c) {
        const float bottom = p00[c] + (p10[c] - p00[c]) * tx;
        const float top = p01[c] + (p11[c] - p01[c]) * tx;
        mixed[c] = bottom + (top - bottom) * ty;
    }
    const float alpha = mixed[3] * k;
    if (!(alpha > 0.f))
        return {0.f, 0.f, 0.f, 0.f};
    const float unpremultiply = k / alpha;
    return {mixed[0] * unpremultiply, mixed[1] * unpremultiply, mixed[2] * unpremultiply, alpha};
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
inline float Coverage(float t, float pixels) {
    if (pixels == 0.f)
        return t >= 0.f && t < 1.f ? 1.f : 0.f;
    const float inside = std::min(t, 1.f - t) * pixels + 0.5f;
    if (inside >= 1.f - 1.f / 1024.f)
        return 1.f;
    return inside > 1.f / 1024.f ? inside : 0.f;
}

// Straight-alpha "over": the source colour with alpha `sa` on top of the pixel.
void Blend(std::uint8_t* pixel, Rgba source) {
    const float sa = source.a;
    if (sa <= 0.f)
        return;
    if (sa >= 1.f) {  // opaque: the source replaces the pixel
        pixel[0] = ToByte(source.r), pixel[1] = ToByte(source.g), pixel[2] = ToByte(source.b);
        pixel[3] = 255;
        return;
    }
    constexpr float k = 1.f / 255.f;
    if (pixel[3] == 255) {  // over an opaque pixel the result stays opaque
        const float keep = 1.f - sa;
        pixel[0] = ToByte(source.r * sa + pixel[0] * k * keep);
        pixel[1] = ToByte(source.g * sa + pixel[1] * k * keep);
        pixel[2] = ToByte(source.b * sa + pixel[2] * k * keep);
        return;
    }
    const float da = pixel[3] * k;
    const float keep = da * (1.f - sa);
    const float outA = sa + keep;
    const float inv = 1.f / outA;
    pixel[0] = ToByte((source.r * sa + pixel[0] * k * keep) * inv);
    pixel[1] = ToByte((source.g * sa + pixel[1] * k * keep) * inv);
    pixel[2] = ToByte((source.b * sa + pixel[2] * k * keep) * inv);
    pixel[3] = ToByte(outA);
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
    const Color tint = quad.tint;
    // Pixels per unit of u and of v across the rectangle's edges; 0 for a side whose
    // edges run along the pixel grid (those are not smoothed).
    const float pixelsPerU = Slanted(toUnit.a, toUnit.c)
                                 ? 1.f / std::sqrt(toUnit.a * toUnit.a + toUnit.c * toUnit.c)
                                 : 0.f;
    const float pixelsPerV = Slanted(toUnit.b, toUnit.d)
                                 ? 1.f / std::sqrt(toUnit.b * toUnit.b + toUnit.d * toUnit.d)
                                 : 0.f;
    for (int y = y0; y < y1; ++y) {
        const float centreY = y + 0.5f;
        const float rowU = toUnit.c * centreY + toUnit.tx;
        const float rowV = toUnit.d * centreY + toUnit.ty;
        // The pixels whose centres lie within half a pixel of the inside, one more each
        // side for rounding; the coverage below decides.
        float from = static_cast<float>(x0), to = static_cast<float>(x1);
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
        if (!(from < to))
            continue;
        std::uint8_t* row = target.rgba.data() + static_cast<std::size_t>(y) * target.width * 4;
        for (int x = static_cast<int>(from), end = static_cast<int>(to); x < end; ++x) {
            const float centreX = x + 0.5f;
            const float u = toUnit.a * centreX + rowU;
            const float v = toUnit.b * centreX + rowV;
            const float coverage = Coverage(u, pixelsPerU) * Coverage(v, pixelsPerV);
            if (!(coverage > 0.f))  // NaN stays out too
                continue;
            const Rgba texel = Sample(source, quad.uv.x + std::clamp(u, 0.f, 1.f) * quad.uv.width,
                                      quad.uv.y + std::clamp(v, 0.f, 1.f) * quad.uv.height);
            Blend(row + static_cast<std::size_t>(x) * 4,
                  {texel.r * tint.r, texel.g * tint.g, texel.b * tint.b,
                   texel.a * tint.a * coverage});
        }
    }
}

}  // namespace engine::render
