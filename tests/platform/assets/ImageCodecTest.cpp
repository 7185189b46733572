#include "platform/assets/ImageCodec.h"

#include <gtest/gtest.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(void* context, void* data, int size) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), static_cast<std::uint8_t*>(data),
                static_cast<std::uint8_t*>(data) + size);
}

// A 2 x 3 picture, top row first as image files store it: red, green, blue rows.
Bytes TopFirstPixels() {
    Bytes rgba;
    const std::uint8_t rows[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 128}, {0, 0, 255, 0}};
    for (const auto& row : rows)
        for (int x = 0; x < 2; ++x)
            rgba.insert(rgba.end(), row, row + 4);
    return rgba;
}

Bytes MakePng() {
    Bytes png;
    Bytes pixels = TopFirstPixels();
    stbi_write_png_to_func(Append, &png, 2, 3, 4, pixels.data(), 8);
    return png;
}

std::array<std::uint8_t, 4> PixelAt(const engine::RgbaImage& image, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

TEST(ImageCodec, DecodesPngWithTheBottomRowFirst) {
    auto result = engine::DecodeImage(MakePng());
    ASSERT_TRUE(result.image) << result.error;
    const auto& image = *result.image;
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    EXPECT_EQ(PixelAt(image, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 255, 0}));
    EXPECT_EQ(PixelAt(image, 1, 1), (std::array<std::uint8_t, 4>{0, 255, 0, 128}));
    EXPECT_EQ(PixelAt(image, 1, 2), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(ImageCodec, DecodesJpegToOpaqueRgba) {
    Bytes rgb(8 * 8 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
    Bytes jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(Append, &jpeg, 8, 8, 3, rgb.data(), 95));
    auto result = engine::DecodeImage(jpeg);
    ASSERT_TRUE(result.image) << result.error;
    auto pixel = PixelAt(*result.image, 3, 3);
    EXPECT_NEAR(pixel[0], 200, 4);
    EXPECT_NEAR(pixel[1], 100, 4);
    EXPECT_NEAR(pixel[2], 50, 4);
    EXPECT_EQ(pixel[3], 255);
}

TEST(ImageCodec, EncodedPngDecodesToTheSamePixels) {
    auto original = engine::DecodeImage(MakePng());
    ASSERT_TRUE(original.image);
    auto again = engine::DecodeImage(engine::EncodePng(*original.image));
    ASSERT_TRUE(again.image) << again.error;
    EXPECT_EQ(again.image->rgba, original.image->rgba);
}

TEST(ImageCodec, RefusesJpegHuffmanTableWithTooManyCodes) {
    // A table declaring 16 x 17 = 272 codes overruns the decoder's 256-entry tables; it
    // sits after a valid-looking comment segment so the segment walk is exercised.
    Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x04, 'h', 'i', 0xFF, 0xC4, 0x01, 0x23, 0x00};
    jpeg.insert(jpeg.end(), 16, 17);
    jpeg.insert(jpeg.end(), 272, 0);
    auto result = engine::DecodeImage(jpeg);
    EXPECT_FALSE(result.image);
    EXPECT_EQ(result.error, "not a readable JPEG image: a damaged Huffman table");
}

// Every refusal says which format could not be read and why, in words.
TEST(ImageCodec, RefusesDamagedAndOversizedInput) {
    Bytes png = MakePng();
    Bytes truncated(png.begin(), png.begin() + png.size() / 2);
    Bytes huge = png;  // IHDR width is the big-endian word at byte 16
    huge[16] = 0x00, huge[17] = 0x01, huge[18] = 0x00, huge[19] = 0x00;
    Bytes badSignature = png;
    badSignature[12] = 'X';  // the first chunk is no longer IHDR
    const Bytes notAnImage = {'G', 'I', 'F', '8', '9', 'a'};
    const Bytes jpegHead = {0xFF, 0xD8, 0xFF, 0xE0};
    const struct {
        const char* what;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "not a readable PNG or JPEG image: it starts like neither"},
        {"another format", notAnImage, "not a readable PNG or JPEG image: it starts like neither"},
        {"truncated PNG", truncated, "not a readable PNG image: the data ends early (outofdata)"},
        {"oversized PNG", huge, "not a readable PNG image: 65536x3 pixels (at most 8192 a side)"},
        {"damaged PNG header", badSignature, "not a readable PNG image: a damaged header ("},
        {"JPEG that ends at once", jpegHead, "not a readable JPEG image: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = engine::DecodeImage(c.bytes);
        EXPECT_FALSE(result.image);
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << result.error;
        for (char ch : result.error)
            EXPECT_TRUE(ch >= 0x20 && ch < 0x7F) << result.error;
    }
}

}  // namespace
