/*
 * Implements the vector and quaternion operations that need more than a one-line formula. Euler
 * angles and look directions are turned into quaternions, and eulerAngles goes back through
 * rotation matrix entries. Degenerate input gives a defined result instead of a division by zero:
 * short vectors normalise to zero, and short quaternions to the identity. Other functions here
 * build on that by comparing a normalised vector with exact zero.
 */
#include "platform/engine/Math.h"

#include <algorithm>

namespace engine {
namespace {

// Lengths at or below this count as zero when normalising.
constexpr float kEpsilon = 1e-6f;

float WrapDegrees(float degrees) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 below.
    float wrapped = std::fmod(degrees, 360.f);
    if (wrapped < 0.f)
        wrapped += 360.f;
    // A tiny negative angle plus 360 can round to exactly 360, which must read as 0 to stay inside
    // [0, 360).
    return wrapped >= 360.f ? 0.f : wrapped;
}

// The rotation whose basis vectors (the matrix columns) are right, up, forward.
Quaternion FromBasis(Vector3 r, Vector3 u, Vector3 f) {
    // The trace equals 4w² - 1, so a positive one means w is large enough to divide by. Otherwise
    // the largest diagonal entry picks x, y or z as divisor. The identity has trace 3, giving s =
    // 4 and w = 1; a half turn about Y has trace -1 and takes the u.y branch, giving y = 1.
    float trace = r.x + u.y + f.z;
    Quaternion q;
    if (trace > 0.f) {
        float s = std::sqrt(trace + 1.f) * 2.f;
        q = {(u.z - f.y) / s, (f.x - r.z) / s, (r.y - u.x) / s, 0.25f * s};
    } else if (r.x > u.y && r.x > f.z) {
        float s = std::sqrt(1.f + r.x - u.y - f.z) * 2.f;
        q = {0.25f * s, (u.x + r.y) / s, (f.x + r.z) / s, (u.z - f.y) / s};
    } else if (u.y > f.z) {
        float s = std::sqrt(1.f + u.y - r.x - f.z) * 2.f;
        q = {(u.x + r.y) / s, 0.25f * s, (f.y + u.z) / s, (f.x - r.z) / s};
    } else {
        float s = std::sqrt(1.f + f.z - r.x - u.y) * 2.f;
        q = {(f.x + r.z) / s, (f.y + u.z) / s, 0.25f * s, (r.y - u.x) / s};
    }
    return q.normalized();
}

}  // namespace

Vector2 Vector2::normalized() const {
    float length = magnitude();
    return length > kEpsilon ? *this / length : Zero();
}

float Vector2::Distance(Vector2 a, Vector2 b) {
    return (a - b).magnitude();
}

Vector2 Vector2::Lerp(Vector2 a, Vector2 b, float t) {
    t = math::Clamp01(t);
    return a + (b - a) * t;
}

Vector3 Vector3::normalized() const {
    float length = magnitude();
    return length > kEpsilon ? *this / length : Zero();
}

float Vector3::Distance(Vector3 a, Vector3 b) {
    return (a - b).magnitude();
}

Vector3 Vector3::Lerp(Vector3 a, Vector3 b, float t) {
    return LerpUnclamped(a, b, math::Clamp01(t));
}

Vector3 Vector3::LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return a + (b - a) * t;
}

Vector4 Vector4::Lerp(Vector4 a, Vector4 b, float t) {
    t = math::Clamp01(t);
    return a + (b - a) * t;
}

Quaternion Quaternion::Euler(Vector3 degrees) {
    // Applied to a vector: Z first, then X, then Y, so q = qy * qx * qz.
    return AngleAxis(degrees.y, Vector3::Up()) * AngleAxis(degrees.x, Vector3::Right()) *
           AngleAxis(degrees.z, Vector3::Forward());
}

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
    Vector3 unit = axis.normalized();
    if (unit == Vector3::Zero())
        return Identity();
    // Quaternions hold the half angle: 90 degrees about up gives about (0, 0.707, 0, 0.707).
    float half = degrees * math::kDegToRad * 0.5f;
    float s = std::sin(half);
    return {unit.x * s, unit.y * s, unit.z * s, std::cos(half)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
    Vector3 f = forward.normalized();
    if (f == Vector3::Zero())
        return Identity();
    // Up need be neither unit length nor perpendicular to forward; only the plane it spans with
    // forward matters, and the true up is rebuilt below.
    Vector3 r = Vector3::Cross(up, f).normalized();
    if (r == Vector3::Zero()) {
        // Up is parallel to forward: take any perpendicular right.
        Vector3 helper = std::fabs(f.x) < 0.9f ? Vector3::Right() : Vector3::Forward();
        // The helper is chosen so that it is never nearly parallel to f. Looking straight up uses
        // Right, which makes r equal to +Z.
        r = Vector3::Cross(helper, f).normalized();
        r = Vector3::Cross(Vector3::Cross(f, r), f).normalized();
        if (r == Vector3::Zero())
            r = Vector3::Cross(Vector3::Up(), f).normalized();
    }
    // Already unit length, since f and r are perpendicular unit vectors.
    Vector3 u = Vector3::Cross(f, r);
    return FromBasis(r, u, f);
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
    t = math::Clamp01(t);
    float cosine = Dot(a, b);
    // q and -q are the same rotation; flipping one makes the blend take the shorter way round.
    if (cosine < 0.f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        cosine = -cosine;
    }
    float wa = 1.f - t;
    float wb = t;
    // Closer than this, the sine is almost zero and dividing by it loses precision, so the linear
    // weights stay and the final normalisation corrects the length.
    if (cosine < 0.9995f) {
        float angle = std::acos(cosine);
        float sine = std::sin(angle);
        wa = std::sin((1.f - t) * angle) / sine;
        wb = std::sin(t * angle) / sine;
    }
    return Quaternion{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z,
                      wa * a.w + wb * b.w}
        .normalized();
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
    // The absolute value treats q and -q as equal, and the cap keeps rounding from pushing acos
    // outside its domain and yielding NaN.
    float dot = std::min(std::fabs(Dot(a.normalized(), b.normalized())), 1.f);
    return 2.f * std::acos(dot) * math::kRadToDeg;
}

Vector3 Quaternion::eulerAngles() const {
    Quaternion q = normalized();
    // Rotation matrix entries needed for R = Ry * Rx * Rz.
    float m00 = 1.f - 2.f * (q.y * q.y + q.z * q.z);
    float m02 = 2.f * (q.x * q.z + q.w * q.y);
    float m10 = 2.f * (q.x * q.y + q.w * q.z);
    float m11 = 1.f - 2.f * (q.x * q.x + q.z * q.z);
    float m12 = 2.f * (q.y * q.z - q.w * q.x);
    float m20 = 2.f * (q.x * q.z - q.w * q.y);
    float m22 = 1.f - 2.f * (q.x * q.x + q.y * q.y);
    // The entry m12 is -sin(X). X comes out between -90 and 90 before wrapping, so Euler(120, 0,
    // 0) reads back as about (60, 180, 180), the same rotation.
    float sinX = std::clamp(-m12, -1.f, 1.f);
    float x = std::asin(sinX);
    float y, z;
    // Both arguments of each atan2 carry a factor cos(X), which cancels unless it is close to
    // zero.
    if (std::fabs(sinX) < 0.9999f) {
        y = std::atan2(m02, m22);
        z = std::atan2(m10, m11);
    } else {
        // Looking straight up or down: Y and Z turn about the same axis; put it all in Y.
        y = std::atan2(-m20, m00);
        z = 0.f;
    }
    return {WrapDegrees(x * math::kRadToDeg), WrapDegrees(y * math::kRadToDeg),
            WrapDegrees(z * math::kRadToDeg)};
}

Quaternion Quaternion::Inverse() const {
    float n = x * x + y * y + z * z + w * w;
    if (n <= 0.f)
        return Identity();
    // Dividing by the squared length makes this a true inverse for quaternions that are not unit
    // length too.
    return {-x / n, -y / n, -z / n, w / n};
}

Quaternion Quaternion::normalized() const {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    if (n <= kEpsilon)
        return Identity();
    return {x / n, y / n, z / n, w / n};
}

Vector3 operator*(Quaternion q, Vector3 v) {
    // Gives the same result as q * v * inverse(q) with two cross products, provided q is unit
    // length. For 90 degrees about up and v = (0, 0, 1), t is about (1.414, 0, 0) and the sum is
    // (1, 0, 0).
    Vector3 u{q.x, q.y, q.z};
    Vector3 t = Vector3::Cross(u, v) * 2.f;
    return v + t * q.w + Vector3::Cross(u, t);
}

}  // namespace engine
