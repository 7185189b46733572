#pragma once
// Compares a rendered image with a committed reference PNG, channel by channel within a
// tolerance. On a mismatch it writes NAME.actual.png and NAME.diff.png (the differing
// pixels in red) into the working directory and says where. With
// TESSEL_UPDATE_REFERENCES=1 in the environment it writes the reference instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/ImageCodec.h"
#include "platform/render/ImageCompare.h"

namespace Tessel::testing {

inline void WritePngFile(const std::filesystem::path& path, const engine::RgbaImage& image) {
    const std::vector<std::uint8_t> png = engine::EncodePng(image);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

inline ::testing::AssertionResult MatchesReference(const engine::RgbaImage& actual,
                                                   const std::filesystem::path& reference,
                                                   int tolerance) {
    const char* update = std::getenv("TESSEL_UPDATE_REFERENCES");
    if (update && std::string(update) == "1") {
        std::filesystem::create_directories(reference.parent_path());
        WritePngFile(reference, actual);
        return ::testing::AssertionSuccess() << "reference written";
    }
    std::ifstream in(reference, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const engine::ImageDecodeResult decoded = engine::DecodeImage(bytes);
    if (!decoded.image)
        return ::testing::AssertionFailure()
               << "cannot read the reference " << reference << ": " << decoded.error;
    const engine::render::ImageComparison comparison =
        engine::render::CompareImages(actual, *decoded.image, tolerance);
    if (comparison.matches())
        return ::testing::AssertionSuccess();
    const std::string stem = reference.stem().string();
    WritePngFile(stem + ".actual.png", actual);
    if (!comparison.sameSize)
        return ::testing::AssertionFailure()
               << "size " << actual.width << "x" << actual.height << " differs from "
               << decoded.image->width << "x" << decoded.image->height << " of " << reference;
    WritePngFile(stem + ".diff.png", comparison.difference);
    return ::testing::AssertionFailure()
           << comparison.differingPixels << " pixels differ by up to "
           << comparison.largestDifference << " (tolerance " << tolerance << ") from " << reference
           << "; see " << std::filesystem::absolute(stem + ".diff.png");
}

}  // namespace Tessel::testing
