#include "platform/assets/Texture2D.h"

#include <gtest/gtest.h>

#include "AssetsFixture.h"
#include "platform/assets/ImageCodec.h"
#include "platform/assets/RenderTexture.h"
#include "platform/assets/Sprite.h"

namespace {

using engine::Color;
using engine::Texture2D;

class TextureTest : public assetstest::AssetsTest {};

void ExpectColorNear(Color actual, Color expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-3f);
    EXPECT_NEAR(actual.g, expected.g, 1e-3f);
    EXPECT_NEAR(actual.b, expected.b, 1e-3f);
    EXPECT_NEAR(actual.a, expected.a, 1e-3f);
}

TEST_F(TextureTest, DecodedPngHasItsSizeAndLowerLeftOrigin) {
    std::string error;
    auto texture = Texture2D::Decode("gradient", GradientPng(3, 2), &error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->format(), engine::TextureFormat::RGBA32);
    EXPECT_TRUE(texture->isReadable());
    ExpectColorNear(texture->GetPixel(2, 1), {20 / 255.f, 10 / 255.f, 0, 1});
    ExpectColorNear(texture->GetPixel(9, -4), {20 / 255.f, 0, 0, 1});  // coordinates clamp

    EXPECT_FALSE(Texture2D::Decode("junk", std::vector<std::uint8_t>{1, 2, 3}, &error));
    EXPECT_NE(error.find("not a readable PNG or JPEG image"), std::string::npos);
}

TEST_F(TextureTest, SetPixelApplyAndEncodeRoundTrip) {
    Texture2D* texture = Texture2D::Create(2, 2);
    texture->SetPixel(1, 0, {1, 0.5f, 0, 1});
    texture->SetPixel(5, 5, {1, 1, 1, 1});  // outside: ignored
    EXPECT_TRUE(texture->hasPendingChanges());
    texture->Apply();
    EXPECT_FALSE(texture->hasPendingChanges());
    ExpectColorNear(texture->GetPixel(1, 0), {1, 128 / 255.f, 0, 1});
    ExpectColorNear(texture->GetPixel(0, 1), {0, 0, 0, 0});

    auto decoded = Texture2D::Decode("again", texture->EncodeToPNG());
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::vector<std::uint8_t>(decoded->rawPixels().begin(), decoded->rawPixels().end()),
              std::vector<std::uint8_t>(texture->rawPixels().begin(), texture->rawPixels().end()));
}

TEST_F(TextureTest, Rgb24TexturesStayOpaque) {
    Texture2D* texture = Texture2D::Create(1, 1, engine::TextureFormat::RGB24);
    EXPECT_FLOAT_EQ(texture->GetPixel(0, 0).a, 1.f);
    texture->SetPixel(0, 0, {0.2f, 0.2f, 0.2f, 0.f});
    EXPECT_FLOAT_EQ(texture->GetPixel(0, 0).a, 1.f);
}

TEST_F(TextureTest, UnreadableTextureRefusesPixelAccess) {
    Texture2D* texture = Texture2D::Create(2, 2);
    texture->Apply(false, true);
    EXPECT_FALSE(texture->isReadable());
    EXPECT_THROW(texture->GetPixel(0, 0), std::runtime_error);
    EXPECT_THROW(texture->GetPixelBilinear(0.5f, 0.5f), std::runtime_error);
    EXPECT_THROW(texture->GetPixels(), std::runtime_error);
    EXPECT_THROW(texture->SetPixel(0, 0, {}), std::runtime_error);
    EXPECT_TRUE(texture->EncodeToPNG().empty());
}

// A 0x0 texture (bytes that were not an image): sampling is an error, the rest is empty.
TEST_F(TextureTest, EmptyTextureRefusesSamplingAndHasNoPixels) {
    for (auto mode : {engine::TextureWrapMode::Repeat, engine::TextureWrapMode::Clamp}) {
        Texture2D texture("empty", engine::RgbaImage{});
        texture.SetWrapMode(mode);
        EXPECT_THROW(texture.GetPixel(0, 0), std::runtime_error);
        EXPECT_THROW(texture.GetPixelBilinear(0.5f, 0.5f), std::runtime_error);
        EXPECT_TRUE(texture.GetPixels().empty());
        texture.SetPixel(0, 0, {1, 1, 1, 1});
        texture.SetPixels({});
        EXPECT_FALSE(texture.hasPendingChanges());
        EXPECT_TRUE(texture.EncodeToPNG().empty());
    }
}

TEST_F(TextureTest, SetPixelsNeedsOneColourPerPixel) {
    Texture2D* texture = Texture2D::Create(2, 1);
    std::vector<Color> two = {{1, 0, 0, 1}, {0, 1, 0, 1}};
    texture->SetPixels(two);
    ExpectColorNear(texture->GetPixels()[1], {0, 1, 0, 1});
    std::vector<Color> three(3);
    EXPECT_THROW(texture->SetPixels(three), std::invalid_argument);
}

TEST_F(TextureTest, BilinearSamplingBlendsTexelCentres) {
    // 2 x 2: (0,0) black, (1,0) red, (0,1) green, (1,1) white.
    Texture2D* texture = Texture2D::Create(2, 2);
    texture->SetPixel(0, 0, {0, 0, 0, 1});
    texture->SetPixel(1, 0, {1, 0, 0, 1});
    texture->SetPixel(0, 1, {0, 1, 0, 1});
    texture->SetPixel(1, 1, {1, 1, 1, 1});
    const struct {
        engine::TextureWrapMode wrap;
        float u, v;
        Color expected;
    } cases[] = {
        {engine::TextureWrapMode::Clamp, 0.25f, 0.25f, {0, 0, 0, 1}},  // centre of (0,0)
        {engine::TextureWrapMode::Clamp, 0.75f, 0.25f, {1, 0, 0, 1}},  // centre of (1,0)
        {engine::TextureWrapMode::Clamp, 0.5f, 0.5f, {0.5f, 0.5f, 0.25f, 1}},
        {engine::TextureWrapMode::Clamp, 0.5f, 0.25f, {0.5f, 0, 0, 1}},
        {engine::TextureWrapMode::Clamp, 0.f, 0.f, {0, 0, 0, 1}},  // edge clamps
        {engine::TextureWrapMode::Clamp, 2.f, 0.25f, {1, 0, 0, 1}},
        {engine::TextureWrapMode::Repeat, 0.f, 0.25f, {0.5f, 0, 0, 1}},  // wraps to column 1
        {engine::TextureWrapMode::Repeat, 1.25f, 0.25f, {0, 0, 0, 1}},
        {engine::TextureWrapMode::Repeat, -0.25f, 0.75f, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "u=" << c.u << " v=" << c.v);
        texture->SetWrapMode(c.wrap);
        ExpectColorNear(texture->GetPixelBilinear(c.u, c.v), c.expected);
    }
}

TEST_F(TextureTest, SpriteCreateChecksItsRectangle) {
    Texture2D* texture = Texture2D::Create(8, 4);
    engine::Sprite* sprite = engine::Sprite::Create(texture, {0, 0, 8, 4}, {0, 0});
    EXPECT_EQ(sprite->texture(), texture);
    EXPECT_EQ(sprite->rect(), (engine::Rect{0, 0, 8, 4}));
    EXPECT_EQ(sprite->pivot(), (engine::Vector2{0, 0}));
    EXPECT_THROW(engine::Sprite::Create(texture, {4, 0, 5, 4}, {0, 0}), std::invalid_argument);
    EXPECT_THROW(engine::Sprite::Create(nullptr, {0, 0, 1, 1}, {0, 0}), std::invalid_argument);

    texture->Destroy();
    EXPECT_EQ(sprite->texture(), nullptr);
}

TEST_F(TextureTest, RenderTextureSettingsAndStorage) {
    auto* rt = engine::RenderTexture::Create(256, 128, 24, engine::RenderTextureFormat::ARGB32);
    EXPECT_EQ(rt->width(), 256);
    EXPECT_EQ(rt->depth(), 24);
    EXPECT_TRUE(rt->IsA(engine::Texture::StaticType()));
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_TRUE(rt->CreateStorage());
    rt->Release();
    EXPECT_FALSE(rt->IsCreated());
    EXPECT_TRUE(rt->alive()) << "a released render texture can be used again";

    rt->SetDepth(16);
    EXPECT_EQ(rt->depth(), 16);
    EXPECT_THROW(rt->SetDepth(8), std::invalid_argument);
    EXPECT_THROW(rt->SetAntiAliasing(3), std::invalid_argument);
    EXPECT_THROW(engine::RenderTexture::Create(0, 4), std::invalid_argument);
    EXPECT_THROW(engine::RenderTexture::Create(4, 4, 12), std::invalid_argument);
}

}  // namespace
