/*
 * Checks vector text conversion, parsing, the mapping to the ground plane and angle folding on
 * fixed values. Parsing has two kinds of failure, which the tests keep apart: a wrong number of
 * pieces logs a warning and returns the caller's default, while a piece that is not a number
 * throws.
 */
#include "bridge/VectorHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "tests/support/LogCapture.h"

namespace {

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using Tessel::VectorHelper;
using Tessel::testing::LogCapture;

// Rounding can carry into the whole part, as 3.96 becomes 4.0, and whole numbers keep their
// decimal.
TEST(VectorHelper, TextFormsHaveOneDecimalPerComponentAndNoSpaces) {
    EXPECT_EQ(VectorHelper::ToString(Vector2{1.f, -2.26f}), "1.0,-2.3");
    EXPECT_EQ(VectorHelper::ToString(Vector3{0.f, 3.96f, 100.f}), "0.0,4.0,100.0");
    EXPECT_EQ(VectorHelper::ToString(Vector4{1.5f, 2.f, 3.f, -0.5f}), "1.5,2.0,3.0,-0.5");
}

// The default of 99 would show up in the result if the parse failed, so it cannot be mistaken for
// a value that was read.
TEST(VectorHelper, TextFormReadBackGivesTheValuesRoundedToOneDecimal) {
    const Vector2 read = VectorHelper::ParseToVector2(
        VectorHelper::ToString(Vector2{1.26f, -7.04f}), Vector2{99.f, 99.f});
    EXPECT_FLOAT_EQ(read.x, 1.3f);
    EXPECT_FLOAT_EQ(read.y, -7.0f);
}

// Spaces around a piece, a leading plus and an exponent are all accepted, so "+3e1" reads as 30.
TEST(VectorHelper, ParsesEachDimensionAndToleratesSpacesAndSigns) {
    EXPECT_EQ(VectorHelper::ParseToVector3(" 1.5, -2,+3e1 ", Vector3{}),
              (Vector3{1.5f, -2.f, 30.f}));
    EXPECT_EQ(VectorHelper::ParseToVector4("1,2,3,4", Vector4{}), (Vector4{1.f, 2.f, 3.f, 4.f}));
}

// A trailing comma counts as a further, empty piece, so "1,2,3," has four and is refused for three
// dimensions.
TEST(VectorHelper, WrongPieceCountLogsTheDimensionsWarningAndReturnsTheDefault) {
    struct Case {
        const char* text;
        int dimension;
        const char* warning;
    };
    const Case cases[] = {
        {"1,2", 3, "Vector3.Parse takes an input of float,float,float"},
        {"1,2,3", 2, "Vector2.Parse takes an input of float,float"},
        {"", 2, "Vector2.Parse takes an input of float,float"},
        {"1,2,3,4,5", 4, "Vector4.Parse takes an input of float,float,float,float"},
        {"1,2,3,", 3, "Vector3.Parse takes an input of float,float,float"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count of one entry covers just that parse.
        LogCapture capture;
        switch (c.dimension) {
            case 2:
                EXPECT_EQ(VectorHelper::ParseToVector2(c.text, Vector2{7.f, 8.f}),
                          (Vector2{7.f, 8.f}));
                break;
            case 3:
                EXPECT_EQ(VectorHelper::ParseToVector3(c.text, Vector3{7.f, 8.f, 9.f}),
                          (Vector3{7.f, 8.f, 9.f}));
                break;
            default:
                EXPECT_EQ(VectorHelper::ParseToVector4(c.text, Vector4{7.f, 8.f, 9.f, 1.f}),
                          (Vector4{7.f, 8.f, 9.f, 1.f}));
        }
        auto entries = capture.entries();
        ASSERT_EQ(entries.size(), 1u) << c.text;
        EXPECT_EQ(entries[0].message, c.warning);
        EXPECT_EQ(entries[0].severity, engine::LogSeverity::Warning);
    }
}

// Each text has the right number of pieces, so the count check passes and the number itself is at
// fault: an empty piece, a second decimal point, a space inside or two signs.
TEST(VectorHelper, APieceThatIsNotANumberIsAnError) {
    for (const char* text : {"1,x", "1,", "1,2.5.5", "1, 2 3", "+-1,2"})
        EXPECT_THROW(VectorHelper::ParseToVector2(text, Vector2{}), std::invalid_argument) << text;
}

// (3, 4, 5) becomes (3, 0, 4): y turns into depth, and the old z is lost.
TEST(VectorHelper, To2DSpaceMovesYIntoDepthAndIgnoresZ) {
    EXPECT_EQ(VectorHelper::To2DSpace(Vector3{3.f, 4.f, 5.f}), (Vector3{3.f, 0.f, 4.f}));
}

// Zero is a valid count and gives an empty array, while a negative count throws.
TEST(VectorHelper, NewVector3ArrayHoldsCountZeroVectors) {
    auto array = VectorHelper::NewVector3Array(3);
    ASSERT_EQ(array.size(), 3u);
    for (const Vector3& v : array)
        EXPECT_EQ(v, Vector3::Zero());
    EXPECT_TRUE(VectorHelper::NewVector3Array(0).empty());
    EXPECT_THROW(VectorHelper::NewVector3Array(-1), std::invalid_argument);
}

// Both ends belong to the range, so 180 and -180 each stay as they are. 540 loses one turn and
// lands on 180, -540 gains one and lands on -180, and 181 wraps to -179.
TEST(VectorHelper, EulerAnglesFoldIntoTheClosedHalfTurnRange) {
    struct Case {
        float in, out;
    };
    const Case cases[] = {
        {540.f, 180.f},
        {-190.f, 170.f},
        {180.f, 180.f},
        {-180.f, -180.f},
        {181.f, -179.f},
        {720.f, 0.f},
        {-540.f, -180.f},
        {0.25f, 0.25f},
        // Far out of range, where single steps of 360 would not change the value.
        {3.6e9f, std::fmod(3.6e9f, 360.f)},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(VectorHelper::GetLimitedEulerAngle(c.in), c.out) << c.in;
    EXPECT_EQ(VectorHelper::GetLimitedEulerAngle(Vector3{540.f, -190.f, 180.f}),
              (Vector3{180.f, 170.f, 180.f}));
    // Infinity has no remainder by 360, so the result is NaN.
    EXPECT_TRUE(
        std::isnan(VectorHelper::GetLimitedEulerAngle(std::numeric_limits<float>::infinity())));
}

}  // namespace
