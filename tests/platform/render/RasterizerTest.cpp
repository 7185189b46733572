// Coverage, blending and clipping of single rectangles.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/platform/render/RenderFixture.h"

namespace rendertest {
namespace {

using engine::Affine2D;
using render::DrawQuad;
using render::PixelSource;
using render::Quad;

int CountPixels(const RgbaImage& image, Rgba8 colour) {
    int count = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            count += PixelAt(image, x, y) == colour;
    return count;
}

TEST(RasterizerTest, BlendsOverOpaqueAndTransparentTargets) {
    struct Case {
        Color clear;
        Color tint;
        Rgba8 expected;
    } cases[] = {
        {{0.f, 0.f, 0.f, 1.f}, {1.f, 0.f, 0.f, 0.5f}, {128, 0, 0, 255}},  // over black
        {{0.f, 0.f, 0.f, 0.f}, {1.f, 0.f, 0.f, 0.5f}, {255, 0, 0, 128}},  // over nothing
        {{0.f, 0.f, 1.f, 1.f}, {1.f, 0.f, 0.f, 1.f}, {255, 0, 0, 255}},   // opaque replaces
        {{0.f, 0.f, 1.f, 1.f}, {1.f, 0.f, 0.f, 0.f}, {0, 0, 255, 255}},   // invisible keeps
        {{0.f, 0.f, 0.f, 1.f}, {2.f, -1.f, std::nanf(""), 1.f}, {255, 0, 0, 255}},  // clamped
    };
    for (const Case& c : cases) {
        RgbaImage frame = render::MakeFrame(4, 4, c.clear);
        DrawQuad(frame, {}, {{0.f, 0.f, 4.f, 4.f}, {0.f, 0.f, 1.f, 1.f}, c.tint},
                 PixelSource::White());
        EXPECT_EQ(PixelAt(frame, 2, 2), c.expected);
    }
}

// Rectangles sharing an edge, even at fractional positions, cover each pixel once: a
// half-transparent pair shows no darker seam.
TEST(RasterizerTest, NeighboursShareEdgesWithoutOverlap) {
    RgbaImage frame = render::MakeFrame(20, 10, {0.f, 0.f, 0.f, 1.f});
    const Color half{1.f, 1.f, 1.f, 0.5f};
    DrawQuad(frame, {}, {{0.f, 0.f, 7.3f, 10.f}, {0.f, 0.f, 1.f, 1.f}, half}, PixelSource::White());
    DrawQuad(frame, {}, {{7.3f, 0.f, 12.7f, 10.f}, {0.f, 0.f, 1.f, 1.f}, half},
             PixelSource::White());
    EXPECT_EQ(CountPixels(frame, {128, 128, 128, 255}), 200);
}

TEST(RasterizerTest, RotationAboutTheOriginTurnsCoverage) {
    // A 4x2 bar at the centre of a 10x10 frame, turned 90 degrees, is 2 wide and 4 tall.
    RgbaImage frame = render::MakeFrame(10, 10, {0.f, 0.f, 0.f, 1.f});
    const Affine2D toPixels = Affine2D::Translation({5.f, 5.f}) * Affine2D::Rotation(90.f);
    DrawQuad(frame, toPixels, {{-2.f, -1.f, 4.f, 2.f}, {0.f, 0.f, 1.f, 1.f}, kWhite},
             PixelSource::White());
    EXPECT_EQ(CountPixels(frame, {255, 255, 255, 255}), 8);
    EXPECT_EQ(PixelAt(frame, 4, 3), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 3, 5), (Rgba8{0, 0, 0, 255}));
}

TEST(RasterizerTest, ClipsToTheTargetAndSkipsWhatCannotBeDrawn) {
    RgbaImage frame = render::MakeFrame(8, 8, {0.f, 0.f, 0.f, 1.f});
    const Quad huge{{-1e9f, -1e9f, 2e9f, 2e9f}, {0.f, 0.f, 1.f, 1.f}, kWhite};
    DrawQuad(frame, {}, huge, PixelSource::White());
    EXPECT_EQ(CountPixels(frame, {255, 255, 255, 255}), 64);

    RgbaImage untouched = render::MakeFrame(8, 8, {0.f, 0.f, 0.f, 1.f});
    const Quad nothing[] = {
        {{2.f, 2.f, 0.f, 4.f}, {0.f, 0.f, 1.f, 1.f}, kWhite},    // no width
        {{2.f, 2.f, -3.f, 4.f}, {0.f, 0.f, 1.f, 1.f}, kWhite},   // negative size
        {{20.f, 20.f, 4.f, 4.f}, {0.f, 0.f, 1.f, 1.f}, kWhite},  // off the target
    };
    for (const Quad& quad : nothing)
        DrawQuad(untouched, {}, quad, PixelSource::White());
    DrawQuad(untouched, Affine2D::Scale({0.f, 1.f}), huge, PixelSource::White());  // singular
    // Mapped far past the range of int, or through NaN: nothing to draw, no overflow.
    DrawQuad(untouched, Affine2D::Translation({-7e24f, 3e30f}), huge, PixelSource::White());
    DrawQuad(untouched, Affine2D::Translation({std::nanf(""), 0.f}), huge, PixelSource::White());
    DrawQuad(untouched, {}, huge, PixelSource{});  // no pixels
    EXPECT_EQ(CountPixels(untouched, {0, 0, 0, 255}), 64);
}

TEST(RasterizerTest, SamplesTheUvRectNearestOrBetweenTexels) {
    // Two texels, black and white; the right half of the source over 4 pixels.
    const std::uint8_t texels[] = {0, 0, 0, 255, 255, 255, 255, 255};
    PixelSource source{texels, 2, 1, 4, false};
    RgbaImage frame = render::MakeFrame(4, 1, {});
    DrawQuad(frame, {}, {{0.f, 0.f, 4.f, 1.f}, {0.5f, 0.f, 0.5f, 1.f}, kWhite}, source);
    EXPECT_EQ(PixelAt(frame, 0, 0), (Rgba8{255, 255, 255, 255}));
    // A UV rectangle far outside the source clamps to its edge texels.
    DrawQuad(frame, {}, {{0.f, 0.f, 4.f, 1.f}, {-1e30f, 0.f, 1.f, 1.f}, kWhite}, source);
    EXPECT_EQ(PixelAt(frame, 3, 0), (Rgba8{0, 0, 0, 255}));

    source.bilinear = true;
    DrawQuad(frame, {}, {{0.f, 0.f, 4.f, 1.f}, {0.f, 0.f, 1.f, 1.f}, kWhite}, source);
    // Pixel centres at u = 1/8 .. 7/8: clamped black, a quarter, three quarters, white.
    EXPECT_EQ(PixelAt(frame, 0, 0).r, 0);
    EXPECT_EQ(PixelAt(frame, 1, 0).r, 64);
    EXPECT_EQ(PixelAt(frame, 2, 0).r, 191);
    EXPECT_EQ(PixelAt(frame, 3, 0).r, 255);
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// The share of a white square over black that each pixel shows, 0 to 1.
std::vector<float> Shares(const RgbaImage& frame) {
    std::vector<float> shares;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            shares.push_back(PixelAt(frame, x, y).r / 255.f);
    return shares;
}

TEST(RasterizerSmoothingTest, TurnedEdgesAreSmoothedAndKeepTheArea) {
    struct Case {
        float degrees;
        bool smoothed;  // whether some pixels are partly covered
    } cases[] = {{0.f, false}, {90.f, false}, {30.f, true}, {45.f, true}, {200.f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        RgbaImage frame = render::MakeFrame(40, 40, {0.f, 0.f, 0.f, 1.f});
        const Affine2D toPixels =
            Affine2D::Translation({20.f, 20.f}) * Affine2D::Rotation(c.degrees);
        DrawQuad(frame, toPixels, {{-5.f, -5.f, 10.f, 10.f}, {0.f, 0.f, 1.f, 1.f}, kWhite},
                 PixelSource::White());
        float area = 0.f;
        int partial = 0;
        for (float share : Shares(frame)) {
            area += share;
            partial += share > 0.f && share < 1.f;
        }
        EXPECT_NEAR(area, 100.f, 1.f);
        EXPECT_EQ(partial > 0, c.smoothed) << partial;
    }
    // A square turned 45 degrees whose edge runs through the centre of pixel (23, 22).
    RgbaImage frame = render::MakeFrame(40, 40, {0.f, 0.f, 0.f, 1.f});
    const float side = 5.f * std::sqrt(2.f);
    DrawQuad(frame, Affine2D::Translation({20.5f, 20.5f}) * Affine2D::Rotation(45.f),
             {{-side / 2, -side / 2, side, side}, {0.f, 0.f, 1.f, 1.f}, kWhite},
             PixelSource::White());
    EXPECT_NEAR(PixelAt(frame, 23, 22).r, 128, 1);  // half covered
    EXPECT_EQ(PixelAt(frame, 20, 20).r, 255);       // inside
    EXPECT_EQ(PixelAt(frame, 26, 20).r, 0);         // past the corner
}

TEST(RasterizerSmoothingTest, AnAtlasSpriteShowsNoneOfItsNeighbours) {
    // Red on the left half of a 4x2 atlas, green on the right; the sprite is the left half,
    // scaled up ten times with bilinear sampling.
    std::vector<std::uint8_t> atlas;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            atlas.insert(atlas.end(),
                         {std::uint8_t(x < 2 ? 255 : 0), std::uint8_t(x < 2 ? 0 : 255), 0, 255});
    const PixelSource source{atlas.data(), 4, 2, 4, true};
    const Quad sprite{{0.f, 0.f, 20.f, 20.f}, {0.f, 0.f, 0.5f, 1.f}, kWhite};
    RgbaImage boxed = render::MakeFrame(20, 20, {0.f, 0.f, 0.f, 1.f});
    DrawQuad(boxed, {}, sprite, source.Within({0.f, 0.f, 2.f, 2.f}));
    for (int y : {0, 10, 19})
        for (int x : {0, 10, 19})
            EXPECT_EQ(PixelAt(boxed, x, y), (Rgba8{255, 0, 0, 255})) << x << "," << y;
    RgbaImage unboxed = render::MakeFrame(20, 20, {0.f, 0.f, 0.f, 1.f});
    DrawQuad(unboxed, {}, sprite, source);
    EXPECT_GT(PixelAt(unboxed, 19, 10).g, 0);  // without the box, the green bleeds in
}

TEST(RasterizerSmoothingTest, BilinearSamplingMixesPremultipliedTexels) {
    // Opaque white beside transparent black: between them, white at part alpha, not grey.
    const std::uint8_t texels[] = {255, 255, 255, 255, 0, 0, 0, 0};
    const PixelSource source{texels, 2, 1, 4, true};
    RgbaImage frame = render::MakeFrame(4, 1, {1.f, 0.f, 0.f, 1.f});
    DrawQuad(frame, {}, {{0.f, 0.f, 4.f, 1.f}, {0.f, 0.f, 1.f, 1.f}, kWhite}, source);
    // Pixel 1 samples three quarters white: 0.75 white over red.
    EXPECT_EQ(PixelAt(frame, 1, 0), (Rgba8{255, 191, 191, 255}));
    EXPECT_EQ(PixelAt(frame, 0, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 3, 0), (Rgba8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

using engine::Rect;

// A straightforward float rasteriser with the documented rules, pixel by pixel: the
// renderer's fixed-point path must stay within two levels a channel of it.
class FloatReference {
  public:
    FloatReference(const Affine2D& toPixels, const Quad& quad, const PixelSource& source)
        : quad_(quad), source_(source) {
        const Rect& r = quad.local;
        toUnit_ = Affine2D::Scale({1.f / r.width, 1.f / r.height}) *
                  Affine2D::Translation({-r.x, -r.y}) * toPixels.Inverse();
        pixelsPerU_ = EdgePixels(toUnit_.a, toUnit_.c);
        pixelsPerV_ = EdgePixels(toUnit_.b, toUnit_.d);
        if (source_.boxX1 <= source_.boxX0 || source_.boxY1 <= source_.boxY0) {
            source_.boxX0 = source_.boxY0 = 0;
            source_.boxX1 = source.width;
            source_.boxY1 = source.height;
        }
    }

    void Draw(RgbaImage& frame) const {
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x)
                DrawPixel(frame.rgba.data() + (static_cast<std::size_t>(y) * frame.width + x) * 4,
                          x + 0.5f, y + 0.5f);
    }

  private:
    struct Colour {
        float r = 0.f, g = 0.f, b = 0.f, a = 0.f;
    };

    static float EdgePixels(float dx, float dy) {
        const float small = std::min(std::abs(dx), std::abs(dy));
        const bool slanted = small > 1e-5f * std::max(std::abs(dx), std::abs(dy));
        return slanted ? 1.f / std::sqrt(dx * dx + dy * dy) : 0.f;
    }
    static float Coverage(float t, float pixels) {
        if (pixels == 0.f)
            return t >= 0.f && t < 1.f ? 1.f : 0.f;
        const float inside = std::min(t, 1.f - t) * pixels + 0.5f;
        return inside >= 1.f - 1.f / 1024.f ? 1.f : inside > 1.f / 1024.f ? inside : 0.f;
    }
    // Texel (x, y) premultiplied, 0..1.
    Colour Texel(int x, int y) const {
        x = std::clamp(x, source_.boxX0, source_.boxX1 - 1);
        y = std::clamp(y, source_.boxY0, source_.boxY1 - 1);
        const std::size_t at = static_cast<std::size_t>(y) * source_.width + x;
        if (source_.channels == 1) {
            const float a = source_.pixels[at] / 255.f;
            return {a, a, a, a};
        }
        const std::uint8_t* p = source_.pixels + at * 4;
        const float a = p[3] / 255.f;
        return {p[0] / 255.f * a, p[1] / 255.f * a, p[2] / 255.f * a, a};
    }
    static Colour Lerp(Colour p, Colour q, float t) {
        return {p.r + (q.r - p.r) * t, p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t,
                p.a + (q.a - p.a) * t};
    }
    Colour Sample(float s, float t) const {
        const float x = s * source_.width, y = t * source_.height;
        if (!source_.bilinear)
            return Texel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
        const float fx = x - 0.5f, fy = y - 0.5f;
        const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
        return Lerp(Lerp(Texel(ix, iy), Texel(ix + 1, iy), fx - ix),
                    Lerp(Texel(ix, iy + 1), Texel(ix + 1, iy + 1), fx - ix), fy - iy);
    }
    void DrawPixel(std::uint8_t* pixel, float cx, float cy) const {
        const float u = toUnit_.a * cx + (toUnit_.c * cy + toUnit_.tx);
        const float v = toUnit_.b * cx + (toUnit_.d * cy + toUnit_.ty);
        const float coverage = Coverage(u, pixelsPerU_) * Coverage(v, pixelsPerV_);
        if (!(coverage > 0.f))
            return;
        const Colour texel = Sample(quad_.uv.x + std::clamp(u, 0.f, 1.f) * quad_.uv.width,
                                    quad_.uv.y + std::clamp(v, 0.f, 1.f) * quad_.uv.height);
        const Color& tint = quad_.tint;
        // Premultiplied source colour and its alpha.
        const float sa = texel.a * tint.a * coverage;
        const float source[3] = {texel.r * tint.r * tint.a * coverage,
                                 texel.g * tint.g * tint.a * coverage,
                                 texel.b * tint.b * tint.a * coverage};
        if (!(sa > 0.f))
            return;
        const float keep = pixel[3] / 255.f * (1.f - sa);
        const float outA = sa + keep;
        for (int c = 0; c < 3; ++c)
            pixel[c] = Byte((source[c] + pixel[c] / 255.f * keep) / outA);
        pixel[3] = Byte(outA);
    }
    static std::uint8_t Byte(float value) {
        return static_cast<std::uint8_t>(std::clamp(value, 0.f, 1.f) * 255.f + 0.5f);
    }

    Quad quad_;
    PixelSource source_;
    Affine2D toUnit_;
    float pixelsPerU_ = 0.f, pixelsPerV_ = 0.f;
};

// A frame of varied colours, opaque or half-transparent throughout.
RgbaImage Background(int width, int height, bool opaque) {
    RgbaImage frame = render::MakeFrame(width, height, {});
    for (std::size_t i = 0; i < frame.rgba.size(); ++i)
        frame.rgba[i] = i % 4 == 3 ? (opaque ? 255 : static_cast<std::uint8_t>(60 + i % 150))
                                   : static_cast<std::uint8_t>(i * 29 % 256);
    return frame;
}

TEST(RasterizerAccuracyTest, SpritesStayWithinTwoLevelsOfTheFloatReference) {
    // 16x16 texels: colour ramps, alpha from transparent to opaque with opaque and
    // transparent patches; and a glyph-like alpha map.
    std::vector<std::uint8_t> rgba, alpha;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int a = x < 4 ? 255 : y < 3 ? 0 : (x * 16 + y * 7) % 256;
            rgba.insert(rgba.end(), {std::uint8_t(x * 17), std::uint8_t(y * 17),
                                     std::uint8_t((x * y) % 256), std::uint8_t(a)});
            alpha.push_back(std::uint8_t((x + y) % 5 ? x * y : 0));
        }
    const PixelSource linear{rgba.data(), 16, 16, 4, true};
    const PixelSource nearest{rgba.data(), 16, 16, 4, false};
    const PixelSource glyph{alpha.data(), 16, 16, 1, true};
    const Color white{1.f, 1.f, 1.f, 1.f};
    struct Case {
        const char* name;
        Affine2D toPixels;
        Rect local;
        Color tint;
        PixelSource source;
        bool opaqueTarget;
    } cases[] = {
        {"one to one on the grid",
         Affine2D::Translation({5.f, 7.f}),
         {0.f, 0.f, 16.f, 16.f},
         white,
         linear,
         true},
        {"scaled up",
         Affine2D::Translation({3.3f, 2.6f}),
         {0.f, 0.f, 53.f, 41.f},
         white,
         linear,
         true},
        {"scaled down",
         Affine2D::Translation({10.2f, 11.7f}),
         {0.f, 0.f, 9.6f, 11.f},
         white,
         linear,
         true},
        {"turned and scaled",
         Affine2D::Translation({30.f, 30.f}) * Affine2D::Rotation(30.f),
         {-20.f, -14.f, 40.f, 28.f},
         white,
         linear,
         true},
        {"turned, nearest",
         Affine2D::Translation({31.f, 29.f}) * Affine2D::Rotation(200.f),
         {-18.f, -18.f, 36.f, 36.f},
         white,
         nearest,
         true},
        {"mirrored",
         Affine2D::Translation({50.f, 4.f}) * Affine2D::Scale({-1.3f, 1.7f}),
         {0.f, 0.f, 30.f, 30.f},
         white,
         linear,
         true},
        {"translucent",
         Affine2D::Translation({4.4f, 6.1f}),
         {0.f, 0.f, 40.f, 36.f},
         {1.f, 1.f, 1.f, 0.45f},
         linear,
         true},
        {"tinted and turned",
         Affine2D::Translation({32.f, 32.f}) * Affine2D::Rotation(-63.f),
         {-22.f, -12.f, 44.f, 24.f},
         {0.8f, 0.35f, 0.1f, 0.7f},
         linear,
         true},
        {"over a translucent target",
         Affine2D::Translation({30.f, 28.f}) * Affine2D::Rotation(15.f),
         {-20.f, -20.f, 40.f, 40.f},
         {0.6f, 1.f, 0.5f, 0.8f},
         linear,
         false},
        {"glyph alpha, tinted",
         Affine2D::Translation({6.5f, 9.f}),
         {0.f, 0.f, 37.f, 37.f},
         {0.2f, 0.4f, 0.9f, 1.f},
         glyph,
         true},
        {"atlas part",
         Affine2D::Translation({2.f, 3.f}),
         {0.f, 0.f, 55.f, 50.f},
         white,
         linear.Within({4.f, 3.f, 8.f, 9.f}),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quad quad{
            c.local,
            c.source.boxX1 > 0 ? Rect{0.25f, 0.1875f, 0.5f, 0.5625f} : Rect{0.f, 0.f, 1.f, 1.f},
            c.tint};
        const RgbaImage background = Background(64, 64, c.opaqueTarget);
        RgbaImage drawn = background, expected = background;
        DrawQuad(drawn, c.toPixels, quad, c.source);
        FloatReference(c.toPixels, quad, c.source).Draw(expected);
        // Over a translucent target the colour counts by the pixel's alpha (a nearly
        // transparent pixel's colour is not seen when the texture is drawn): colours are
        // compared premultiplied there.
        int largest = 0, changed = 0;
        for (std::size_t i = 0; i < drawn.rgba.size(); ++i) {
            const std::size_t alpha = i | 3;
            const int difference = c.opaqueTarget || i == alpha
                                       ? std::abs(drawn.rgba[i] - expected.rgba[i])
                                       : std::abs(drawn.rgba[i] * drawn.rgba[alpha] -
                                                  expected.rgba[i] * expected.rgba[alpha]) /
                                             255;
            largest = std::max(largest, difference);
            changed += expected.rgba[i] != background.rgba[i];
        }
        EXPECT_LE(largest, 2);
        EXPECT_GT(changed, 100);  // the case draws something
    }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// Quads drawn with a texel cache give the bytes they give without one, whether the cache
// already holds their box, holds another box of the same pixels, or is full and replaces
// its oldest entry.
TEST(RasterizerCacheTest, CachedTexelsGiveTheSameBytes) {
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 32 * 32; ++i)
        texels.insert(texels.end(), {std::uint8_t(i * 7), std::uint8_t(i * 3), std::uint8_t(i),
                                     std::uint8_t(i % 3 ? 255 : i % 256)});
    const PixelSource whole{texels.data(), 32, 32, 4, true};
    std::vector<PixelSource> sources{whole, whole.Within({0.f, 0.f, 8.f, 8.f}),
                                     whole.Within({4.f, 0.f, 4.f, 8.f})};
    for (int i = 0; i < static_cast<int>(render::TexelCache::kMaxEntries) + 3; ++i)
        sources.push_back(whole.Within({float(i), 1.f, 9.f, 7.f}));
    RgbaImage plain = render::MakeFrame(96, 96, {0.1f, 0.2f, 0.3f, 1.f}), cached = plain;
    render::TexelCache cache;
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Affine2D toPixels = Affine2D::Translation({10.f + 3.f * i, 8.f + 2.f * i}) *
                                      Affine2D::Rotation(round * 25.f);
            const Quad quad{{0.f, 0.f, 40.f, 30.f}, {0.f, 0.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 0.8f}};
            DrawQuad(plain, toPixels, quad, sources[i]);
            DrawQuad(cached, toPixels, quad, sources[i], {}, &cache);
            ASSERT_EQ(cached.rgba, plain.rgba) << "round " << round << ", source " << i;
        }
}

}  // namespace
}  // namespace rendertest

namespace rendertest {
namespace {

// A texel box from any rect, even NaN or far outside, stays inside the source.
TEST(RasterizerSmoothingTest, TexelBoxesStayInsideTheSource) {
    const std::uint8_t texels[4 * 4 * 4] = {};
    const PixelSource source{texels, 4, 4, 4, true};
    struct Case {
        Rect rect;
        int x0, y0, x1, y1;
    } cases[] = {
        {{1.f, 1.f, 2.f, 2.f}, 1, 1, 3, 3},
        {{0.5f, 0.2f, 1.f, 0.1f}, 0, 0, 2, 1},  // partly covered texels count
        {{-5.f, -5.f, 100.f, 100.f}, 0, 0, 4, 4},
        {{std::nanf(""), 1.f, std::nanf(""), 2.f}, 0, 1, 0, 3},
    };
    for (const Case& c : cases) {
        const PixelSource boxed = source.Within(c.rect);
        EXPECT_EQ(boxed.boxX0, c.x0);
        EXPECT_EQ(boxed.boxY0, c.y0);
        EXPECT_EQ(boxed.boxX1, c.x1);
        EXPECT_EQ(boxed.boxY1, c.y1);
    }
}

}  // namespace
}  // namespace rendertest
