#pragma once
// A 2D affine map: x' = a x + c y + tx, y' = b x + d y + ty.

#include <cmath>

#include "platform/engine/Math.h"

namespace engine {

struct Affine2D {
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static Affine2D Translation(Vector2 offset) { return {1.f, 0.f, 0.f, 1.f, offset.x, offset.y}; }
    static Affine2D Scale(Vector2 scale) { return {scale.x, 0.f, 0.f, scale.y, 0.f, 0.f}; }
    // Counter-clockwise by `degrees` (y up).
    static Affine2D Rotation(float degrees) {
        const double radians = degrees * 3.14159265358979323846 / 180.0;
        const float cosine = static_cast<float>(std::cos(radians));
        const float sine = static_cast<float>(std::sin(radians));
        return {cosine, sine, -sine, cosine, 0.f, 0.f};
    }

    // Moved by `offset` after the rotation's action on the plane (its projection for a
    // rotation out of the plane) and the scale.
    static Affine2D Placement(Vector2 offset, Quaternion rotation, Vector2 scale) {
        const Quaternion& q = rotation;
        if (q.x == 0.f && q.y == 0.f && q.z == 0.f)
            return {scale.x, 0.f, 0.f, scale.y, offset.x, offset.y};
        const float a = 1.f - 2.f * (q.y * q.y + q.z * q.z), b = 2.f * (q.x * q.y + q.w * q.z);
        const float c = 2.f * (q.x * q.y - q.w * q.z), d = 1.f - 2.f * (q.x * q.x + q.z * q.z);
        return {a * scale.x, b * scale.x, c * scale.y, d * scale.y, offset.x, offset.y};
    }

    Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    float determinant() const { return a * d - b * c; }
    // The map's area scale as a length: how many target pixels one local unit spans.
    float linearScale() const { return std::sqrt(std::abs(determinant())); }
    // The inverse; the identity's copy when the map is singular (check determinant first).
    Affine2D Inverse() const {
        const float det = determinant();
        if (det == 0.f)
            return {};
        const float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // This map after `inner` (inner applied first).
    Affine2D operator*(const Affine2D& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
};

}  // namespace engine
