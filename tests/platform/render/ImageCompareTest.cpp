// Screenshot comparison: the tolerance, a size mismatch and the difference picture.

#include <gtest/gtest.h>

#include "platform/render/ImageCompare.h"
#include "tests/platform/render/RenderFixture.h"

namespace rendertest {
namespace {

// The matching frames are grey 102 (0.4 * 255), and a single green byte is changed, so at most one
// pixel can differ.
TEST(ImageCompareTest, CountsPixelsBeyondTheToleranceAndPaintsThemRed) {
    const RgbaImage expected = render::MakeFrame(3, 2, {0.4f, 0.4f, 0.4f, 1.f});
    struct Case {
        int delta;  // added to the green channel of pixel (1, 1)
        int tolerance;
        int differing;
    } cases[] = {{0, 0, 0}, {2, 2, 0}, {3, 2, 1}, {-3, 2, 1}, {100, 99, 1}};
    for (const Case& c : cases) {
        RgbaImage actual = expected;
        // Row 1 times width 3 plus column 1 is pixel 4, whose green byte is at 17. The deltas give
        // 99 to 202, so the cast never wraps.
        actual.rgba[(1 * 3 + 1) * 4 + 1] = static_cast<std::uint8_t>(102 + c.delta);
        const auto comparison = render::CompareImages(actual, expected, c.tolerance);
        EXPECT_TRUE(comparison.sameSize);
        // A difference equal to the tolerance still matches: 2 against 2 counts none, 3 against 2
        // counts one.
        EXPECT_EQ(comparison.differingPixels, c.differing) << c.delta << " " << c.tolerance;
        EXPECT_EQ(comparison.largestDifference, std::abs(c.delta));
        EXPECT_EQ(comparison.matches(), c.differing == 0);
        const Rgba8 marked = PixelAt(comparison.difference, 1, 1);
        EXPECT_EQ(marked == (Rgba8{255, 0, 0, 255}), c.differing == 1);
        EXPECT_EQ(PixelAt(comparison.difference, 0, 0), (Rgba8{25, 25, 25, 255}));  // dimmed
    }
}

TEST(ImageCompareTest, ImagesOfOtherSizesNeverMatch) {
    // Both frames hold 6 pixels and 255 is the largest difference two bytes can have, so only the
    // size can refuse the match.
    const auto comparison =
        render::CompareImages(render::MakeFrame(3, 2, {}), render::MakeFrame(2, 3, {}), 255);
    EXPECT_FALSE(comparison.sameSize);
    EXPECT_FALSE(comparison.matches());
    EXPECT_TRUE(comparison.difference.rgba.empty());
}

}  // namespace
}  // namespace rendertest
