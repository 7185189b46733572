/*
 * Checks the texture helpers: limiting and resampling sizes, dithering to 16 levels, and making,
 * adjusting and disposing of render textures. Expected pixel values are worked out by hand, so
 * they depend on the exact sampling position, rounding and error weights. Destruction is checked
 * after a frame has run, as it need not be complete when a helper returns. The performance level
 * that steers render texture formats is global state, which the fixture resets after each test.
 */
#include "assets/TextureHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/TesselSetting.h"
#include "platform/assets/ImageCodec.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using engine::Color;

// Alpha gets the value too, so all four channels go through the same arithmetic and checking one
// of them stands for the rest.
Color Gray(float v) {
    return {v, v, v, v};
}

class TextureHelperTest : public EngineTest {
  protected:
    void TearDown() override {
        // The level is static and would otherwise carry over into the next test.
        TesselSetting::PerformanceConfigLevel = TesselEffectLevel::Undefined;
        EngineTest::TearDown();
    }
    static engine::Texture2D* Texture(int width, int height) {
        return engine::Texture2D::Create(width, height);
    }
};

TEST_F(TextureHelperTest, LimitingKeepsTheAspectRatioOrReturnsTheSameTexture) {
    engine::Texture2D* wide = Texture(1024, 512);
    // The width must shrink by 1024 / 256 = 4, and the same factor takes the height from 512 to
    // 128. Limits equal to the size, as in the last call on this texture, change nothing.
    engine::Texture2D* limited = TextureHelper::LimitingTextureSize(wide, 256, 256, false);
    ASSERT_NE(limited, wide);
    EXPECT_EQ(limited->width(), 256);
    EXPECT_EQ(limited->height(), 128);
    EXPECT_EQ(TextureHelper::LimitingTextureSize(wide, 2048, 2048, false), wide);
    EXPECT_EQ(TextureHelper::LimitingTextureSize(wide, 1024, 512, false), wide);

    // A thin strip keeps at least one pixel on its short side.
    engine::Texture2D* strip = TextureHelper::LimitingTextureSize(Texture(1000, 2), 10, 10, false);
    EXPECT_EQ(strip->width(), 10);
    EXPECT_EQ(strip->height(), 1);
}

// A 2 x 1 texture, black then white, doubled in width: samples are taken at the lower-left
// corner of each target pixel (u = j / 4), not at its centre.
TEST_F(TextureHelperTest, ResizeSamplesBilinearlyAtEachTargetPixelsCorner) {
    engine::Texture2D* source = engine::Texture2D::Create(2, 1, engine::TextureFormat::RGB24);
    // With a repeating wrap, the sample at u = 0 would blend in white from the opposite edge.
    source->SetWrapMode(engine::TextureWrapMode::Clamp);
    source->SetPixels(std::vector<Color>{{0, 0, 0, 1}, {1, 1, 1, 1}});
    engine::Texture2D* resized = TextureHelper::ResizeTexture(source, 4, 1, false);
    ASSERT_NE(resized, source);
    EXPECT_EQ(resized->format(), engine::TextureFormat::RGB24);
    EXPECT_FALSE(resized->mipChain());
    EXPECT_FALSE(resized->hasPendingChanges());  // uploaded
    // The source texels have their centres at u = 0.25 and 0.75. The samples at 0 and 0.25 give
    // black, 0.5 lies halfway and gives 127.5, rounded to 128, and 0.75 gives white.
    const std::vector<std::uint8_t> expectedRed = {0, 0, 128, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(resized->rawPixels()[x * 4], expectedRed[x]) << "x = " << x;
    EXPECT_TRUE(source->alive());
}

TEST_F(TextureHelperTest, ResizeDestroysTheSourceOnlyWhenAsked) {
    engine::Texture2D* kept = Texture(4, 4);
    engine::Texture2D* dropped = Texture(4, 4);
    // The weak handle can be asked after the frame whether the texture is gone, without touching a
    // pointer that may dangle.
    engine::Weak<engine::Texture2D> droppedHandle(dropped);
    TextureHelper::ResizeTexture(kept, 2, 2, false);
    engine::Texture2D* result = TextureHelper::ResizeTexture(dropped, 2, 2, true);
    Frame();
    EXPECT_TRUE(kept->alive());
    EXPECT_EQ(droppedHandle.get(), nullptr);
    EXPECT_TRUE(result->alive());
}

TEST_F(TextureHelperTest, FailedResizeLogsAndReturnsTheSource) {
    struct Case {
        const char* what;
        bool readable;
        int width, height;
        bool emptySource;  // 0x0, as bytes that are not an image give
    };
    for (const Case& c :
         {Case{"unreadable", false, 2, 2, false}, Case{"zero size", true, 0, 3, false},
          Case{"empty source", true, 2, 2, true}}) {
        LogCapture log;
        engine::Texture2D* source =
            c.emptySource ? engine::AssetStore::Adopt(
                                std::make_unique<engine::Texture2D>("empty", engine::RgbaImage{}))
                          : Texture(4, 4);
        if (!c.readable)
            source->Apply(false, /*makeNoLongerReadable=*/true);
        // Asks for the source to be destroyed, yet a failed resize must keep it, because the
        // source is also the return value.
        EXPECT_EQ(TextureHelper::ResizeTexture(source, c.width, c.height, true), source) << c.what;
        ASSERT_EQ(log.entries().size(), 1u) << c.what;
        EXPECT_EQ(log.entries()[0].severity, engine::LogSeverity::Error);
        Frame();
        EXPECT_TRUE(source->alive()) << c.what;
    }
    EXPECT_EQ(TextureHelper::ResizeTexture(nullptr, 2, 2, false), nullptr);
}

TEST_F(TextureHelperTest, DitherQuantisesToFifteenthsClampedToOne) {
    struct Case {
        float value, expected;
    };
    // The expected values follow from the whole part of value * 16, at most 15, divided by 15. So
    // 0.5 gives 8 / 15, 0.06 gives 0.96 and drops to 0, 0.0625 reaches exactly 1, and 0.99 gives
    // 15.84 and ends at 15 / 15.
    for (const Case& c : {Case{0.5f, 8.f / 15}, Case{1.f, 1.f}, Case{0.f, 0.f}, Case{0.99f, 1.f},
                          Case{0.06f, 0.f}, Case{0.0625f, 1.f / 15}}) {
        std::vector<Color> pixel = {Gray(c.value)};
        TextureHelper::Dither(pixel, 1);
        EXPECT_NEAR(pixel[0].r, c.expected, 1e-6) << c.value;
        EXPECT_EQ(pixel[0].r, pixel[0].a);
    }
}

// The error of a 0.5 pixel (0.5 - 8/15 = -1/30) reaches each neighbour with its weight: a
// probe just above a level boundary by weight/30 +- 0.001 stays on that level or drops.
TEST_F(TextureHelperTest, DitherSpreadsTheErrorWithFloydSteinbergWeights) {
    constexpr float e = 1.f / 30;
    constexpr float level = 4.f / 16;  // quantises to 4/15 unless pushed below
    struct Case {
        const char* neighbour;
        int width, height;
        int source, probe;  // indices, rows from the first
        float weight;
    };
    // The weights are 7/16, 5/16 and 3/16. For below-left in a 2 x 2 image the source is index 1,
    // the end of the first row, and the probe is index 2, the start of the second.
    for (const Case& c : {Case{"right", 2, 1, 0, 1, 0.4375f}, Case{"below", 1, 2, 0, 1, 0.3125f},
                          Case{"below-left", 2, 2, 1, 2, 0.1875f}}) {
        for (float margin : {0.001f, -0.001f}) {
            std::vector<Color> pixels(c.width * c.height, Gray(0.f));
            pixels[c.source] = Gray(0.5f);
            // The source passes on -weight / 30, which cancels the added term and leaves 0.25 +
            // margin. Times 16 that is 4.016 or 3.984, so the probe lands on level 4 or 3. A wrong
            // weight would shift it across the boundary.
            pixels[c.probe] = Gray(level + c.weight * e + margin);
            TextureHelper::Dither(pixels, c.width);
            EXPECT_NEAR(pixels[c.source].g, 8.f / 15, 1e-6);
            EXPECT_NEAR(pixels[c.probe].g, (margin > 0 ? 4.f : 3.f) / 15, 1e-6)
                << c.neighbour << " margin " << margin;
        }
    }
    // Below-right: the pixels visited between the source and the probe are set so that
    // they end exactly on a level and pass no error on.
    for (float margin : {0.001f, -0.001f}) {
        // Pixels 1 and 2 receive -7/16 and -5/16 of 1/30, which brings both to exactly 7/15. That
        // is a level, so their own error is 0 and the probe sees just the 1/16 share of the first
        // pixel.
        std::vector<Color> pixels = {Gray(0.5f), Gray(7.f / 15 + 0.4375f * e),
                                     Gray(7.f / 15 + 0.3125f * e),
                                     Gray(level + 0.0625f * e + margin)};
        TextureHelper::Dither(pixels, 2);
        EXPECT_NEAR(pixels[3].g, (margin > 0 ? 4.f : 3.f) / 15, 1e-6) << "below-right " << margin;
    }
}

TEST_F(TextureHelperTest, DitheringWritesTheTexturesPixelsWithoutApplying) {
    engine::Texture2D* texture = Texture(3, 2);
    std::vector<Color> colors(6, Color{0.5f, 1.f, 0.2f, 1.f});
    texture->SetPixels(colors);
    // Clears the pending state left by SetPixels, so that the pending changes seen below come from
    // the dithering.
    texture->Apply();
    TextureHelper::Dithering(texture);
    EXPECT_TRUE(texture->hasPendingChanges());
    for (std::uint8_t channel : texture->rawPixels())
        EXPECT_EQ(channel % 17, 0) << int(channel);  // every value k/15 of 255
    // Green was 1, which is level 15 of 15 and has no error to spread, so it stays at full value.
    EXPECT_EQ(texture->rawPixels()[1], 255);
}

TEST_F(TextureHelperTest, RenderTextureEndsWithDepth16AndTheProfilesFormat) {
    using engine::RenderTextureFormat;
    struct Case {
        TesselEffectLevel level;
        RenderTextureFormat asked;
        bool forced;
        RenderTextureFormat expected;
    };
    // Without forcing, the level decides and Normal turns RGB565 into ARGB32. With forcing, the
    // requested format stands at both levels tried.
    for (const Case& c : {
             Case{TesselEffectLevel::Normal, RenderTextureFormat::RGB565, false,
                  RenderTextureFormat::ARGB32},
             Case{TesselEffectLevel::Normal, RenderTextureFormat::RGB565, true,
                  RenderTextureFormat::RGB565},
             Case{TesselEffectLevel::ForceHightest, RenderTextureFormat::RGB565, true,
                  RenderTextureFormat::RGB565},
         }) {
        TesselSetting::PerformanceConfigLevel = c.level;
        engine::RenderTexture* rt =
            TextureHelper::CreateRenderTexture(64, 32, 24, c.asked, c.forced);
        EXPECT_EQ(rt->format(), c.expected);
        EXPECT_EQ(rt->width(), 64);
        // A depth of 24 was requested, but the helper settles on 16.
        EXPECT_EQ(rt->depth(), 16);
        EXPECT_EQ(rt->filterMode(), engine::FilterMode::Trilinear);
        EXPECT_TRUE(rt->isPowerOfTwo());
        EXPECT_FALSE(rt->autoGenerateMips());
        EXPECT_EQ(rt->antiAliasing(), 1);
        EXPECT_EQ(rt->anisoLevel(), 0);
    }
}

TEST_F(TextureHelperTest, RenderTextureFormatFollowsThePerformanceLevel) {
    using engine::RenderTextureFormat;
    // Low keeps the requested format, while ForceHightest replaces it with ARGB32.
    TesselSetting::PerformanceConfigLevel = TesselEffectLevel::Low;
    EXPECT_EQ(TextureHelper::GetRenderTextureFormat(RenderTextureFormat::RGB565),
              RenderTextureFormat::RGB565);
    TesselSetting::PerformanceConfigLevel = TesselEffectLevel::ForceHightest;
    EXPECT_EQ(TextureHelper::GetRenderTextureFormat(RenderTextureFormat::RGB565),
              RenderTextureFormat::ARGB32);

    engine::RenderTexture* rt = engine::RenderTexture::Create(8, 8);
    TesselSetting::PerformanceConfigLevel = TesselEffectLevel::Low;
    // Adjust applies the depth of 24 as given, unlike CreateRenderTexture above.
    TextureHelper::Adjust(rt, RenderTextureFormat::ARGBHalf, 24, engine::FilterMode::Point);
    EXPECT_EQ(rt->format(), RenderTextureFormat::ARGBHalf);
    EXPECT_EQ(rt->depth(), 24);
    EXPECT_EQ(rt->filterMode(), engine::FilterMode::Point);
    // Accepting null without a crash is the whole check here.
    TextureHelper::Adjust(nullptr, RenderTextureFormat::ARGB32, 16, engine::FilterMode::Point);
}

TEST_F(TextureHelperTest, DisposeReleasesTheStorageAndDestroys) {
    engine::RenderTexture* rt =
        TextureHelper::CreateRenderTexture(8, 8, 0, engine::RenderTextureFormat::ARGB32, false);
    // Storage has to exist first, or the later check that it was released would prove nothing.
    ASSERT_TRUE(rt->CreateStorage());
    engine::Weak<engine::RenderTexture> handle(rt);
    TextureHelper::Dispose(rt);
    // The storage goes at once, whereas the object itself is checked for destruction after a
    // frame. Reading rt is therefore still possible here but not after Frame.
    EXPECT_FALSE(rt->IsCreated());
    Frame();
    EXPECT_EQ(handle.get(), nullptr);
    TextureHelper::Dispose(nullptr);
}

}  // namespace
}  // namespace Tessel::testing
