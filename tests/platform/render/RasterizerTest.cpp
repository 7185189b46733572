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
