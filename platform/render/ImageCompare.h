#pragma once
// Compares two RGBA images channel by channel with a tolerance, and paints where they
// differ: a difference image shows the expected picture dimmed to grey, with every
// pixel that differs by more than the tolerance in bright red.

#include "platform/assets/ImageCodec.h"

namespace engine::render {

struct ImageComparison {
    bool sameSize = false;
    int differingPixels = 0;  // pixels with a channel off by more than the tolerance
    int largestDifference = 0;
    RgbaImage difference;  // of the expected image's size; empty when the sizes differ

    bool matches() const { return sameSize && differingPixels == 0; }
};

ImageComparison CompareImages(const RgbaImage& actual, const RgbaImage& expected, int tolerance);

}  // namespace engine::render
