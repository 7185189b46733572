#include "platform/render/ImageCompare.h"

#include <algorithm>
#include <cstdlib>

namespace engine::render {

ImageComparison CompareImages(const RgbaImage& actual, const RgbaImage& expected, int tolerance) {
    ImageComparison result;
    const std::size_t bytes = static_cast<std::size_t>(expected.width) * expected.height * 4;
    result.sameSize = actual.width == expected.width && actual.height == expected.height &&
                      actual.rgba.size() == bytes && expected.rgba.size() == bytes;
    if (!result.sameSize)
        return result;
    result.difference = expected;
    for (std::size_t at = 0; at < bytes; at += 4) {
        int largest = 0;
        for (std::size_t channel = 0; channel < 4; ++channel)
            largest = std::max(largest,
                               std::abs(actual.rgba[at + channel] - expected.rgba[at + channel]));
        result.largestDifference = std::max(result.largestDifference, largest);
        std::uint8_t* out = result.difference.rgba.data() + at;
        if (largest > tolerance) {
            ++result.differingPixels;
            out[0] = 255, out[1] = 0, out[2] = 0;
        } else {
            const int grey = (out[0] + out[1] + out[2]) / 12;
            out[0] = out[1] = out[2] = static_cast<std::uint8_t>(grey);
        }
        out[3] = 255;
    }
    return result;
}

}  // namespace engine::render
