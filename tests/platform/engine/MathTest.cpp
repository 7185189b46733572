#include "platform/engine/Math.h"

#include <gtest/gtest.h>

namespace {

using engine::Quaternion;
using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

struct RotateCase {
    Vector3 euler;
    Vector3 input;
    Vector3 expected;
};

// The last two rows tell the Z-then-X-then-Y order apart from the other orders.
TEST(Quaternion, EulerRotatesZThenXThenY) {
    const RotateCase cases[] = {
        {{0, 90, 0}, Vector3::Forward(), Vector3::Right()},
        {{90, 0, 0}, Vector3::Forward(), {0, -1, 0}},
        {{0, 0, 90}, Vector3::Right(), Vector3::Up()},
        {{0, 90, 90}, Vector3::Up(), Vector3::Forward()},
        {{90, 0, 90}, Vector3::Right(), Vector3::Forward()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quaternion::Euler(c.euler) * c.input, c.expected);
    }
}

TEST(Quaternion, EulerAnglesReadBackInZeroTo360) {
    const Vector3 cases[][2] = {
        {{30, 45, 60}, {30, 45, 60}},
        {{-30, 0, 0}, {330, 0, 0}},
        {{10, 200, 350}, {10, 200, 350}},
        {{0, -90, 0}, {0, 270, 0}},
    };
    for (const auto& c : cases)
        ExpectNear(Quaternion::Euler(c[0]).eulerAngles(), c[1], 1e-2f);
}

TEST(Quaternion, EulerAnglesAtGimbalLockStillDescribeTheRotation) {
    for (Vector3 euler : {Vector3{90, 30, 20}, Vector3{-90, 10, 70}}) {
        Quaternion q = Quaternion::Euler(euler);
        EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(q.eulerAngles())), 0.1f);
    }
}

TEST(Quaternion, AngleAxisMatchesEulerAndNormalisesTheAxis) {
    Quaternion q = Quaternion::AngleAxis(90, {0, 5, 0});
    EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(0, 90, 0)), 1e-2f);
    EXPECT_EQ(Quaternion::AngleAxis(45, Vector3::Zero()), Quaternion::Identity());
}

TEST(Quaternion, LookRotationPointsForwardAndKeepsUp) {
    Vector3 forward = Vector3{1, 0, 1}.normalized();
    Quaternion q = Quaternion::LookRotation(forward);
    ExpectNear(q * Vector3::Forward(), forward);
    ExpectNear(q * Vector3::Up(), Vector3::Up());

    Vector3 tiltedUp = Vector3{0, 1, 1}.normalized();
    ExpectNear(Quaternion::LookRotation(Vector3::Right(), tiltedUp) * Vector3::Forward(),
               Vector3::Right());
}

TEST(Quaternion, LookRotationOfDegenerateDirectionsIsFinite) {
    EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero()), Quaternion::Identity());
    // Forward parallel to up: any roll will do, but forward must still be right.
    Quaternion up = Quaternion::LookRotation(Vector3::Up());
    ExpectNear(up * Vector3::Forward(), Vector3::Up());
    Quaternion down = Quaternion::LookRotation({0, -3, 0});
    ExpectNear(down * Vector3::Forward(), {0, -1, 0});
}

TEST(Quaternion, ProductComposesAndInverseUndoes) {
    Quaternion a = Quaternion::Euler(10, 70, -20);
    Quaternion b = Quaternion::Euler(-45, 5, 33);
    Vector3 v{1, 2, 3};
    ExpectNear((a * b) * v, a * (b * v));
    ExpectNear(a.Inverse() * (a * v), v);
    EXPECT_NEAR((a * v).magnitude(), v.magnitude(), 1e-4f);
}

TEST(Quaternion, SlerpGoesTheShortWayAndClamps) {
    Quaternion from = Quaternion::Euler(0, 10, 0);
    Quaternion to = Quaternion::Euler(0, 350, 0);
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(from, to, 0.5f), Quaternion::Identity()), 1e-2f);
    EXPECT_LT(Quaternion::Angle(Quaternion::Slerp(from, to, 2.f), to), 1e-2f);
}

TEST(Vector3, NormalizedZeroAndClampedLerp) {
    EXPECT_EQ(Vector3::Zero().normalized(), Vector3::Zero());
    ExpectNear(Vector3{0, 3, 4}.normalized(), {0, 0.6f, 0.8f});
    Vector3 a{0, 0, 0}, b{10, -10, 2};
    EXPECT_EQ(Vector3::Lerp(a, b, 2.f), b);
    EXPECT_EQ(Vector3::Lerp(a, b, -1.f), a);
    ExpectNear(Vector3::LerpUnclamped(a, b, 2.f), {20, -20, 4});
}

}  // namespace
