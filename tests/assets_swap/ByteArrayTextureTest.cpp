/*
 * Checks the three outcomes of turning a ByteArray into a texture: a decoded image, an empty 0 x 0
 * texture with a warning, or null.
 */
#include "assets/ByteArrayTexture.h"

#include <gtest/gtest.h>

#include "platform/assets/ImageCodec.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using ByteArrayTextureTest = EngineTest;

TEST_F(ByteArrayTextureTest, PngBytesBecomeATextureOfTheImage) {
    engine::RgbaImage image{3, 2, {}};
    // Red steps through 0, 40, 80 up to 200, so each of the six pixels is distinct and a flipped
    // or reordered image would fail the comparison.
    for (int i = 0; i < 6; ++i)
        image.rgba.insert(image.rgba.end(), {static_cast<uint8_t>(i * 40), 7, 9, 255});
    engine::Texture2D* texture = ToTexture2D(ByteArray(engine::EncodePng(image)));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_FALSE(texture->mipChain());
    EXPECT_EQ(std::vector<uint8_t>(texture->rawPixels().begin(), texture->rawPixels().end()),
              image.rgba);
}

TEST_F(ByteArrayTextureTest, BytesThatAreNoImageStillYieldAnEmptyTexture) {
    for (std::vector<uint8_t> bytes :
         {std::vector<uint8_t>{'n', 'o', 'p', 'e'}, std::vector<uint8_t>{0x89, 'P', 'N', 'G'},
          std::vector<uint8_t>{}}) {
        // A fresh capture for each input, so each must log exactly one warning by itself.
        LogCapture log;
        engine::Texture2D* texture = ToTexture2D(ByteArray(bytes));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width(), 0);
        EXPECT_EQ(texture->height(), 0);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].severity, engine::LogSeverity::Warning);
    }
}

TEST_F(ByteArrayTextureTest, AbsentArrayGivesNoTexture) {
    // An absent array differs from the present array of zero bytes above, which still yields a
    // texture.
    EXPECT_EQ(ToTexture2D(ByteArray(ByteArray::Bytes())), nullptr);
}

}  // namespace
}  // namespace Tessel::testing
