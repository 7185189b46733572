#pragma once
// An RGBA colour with float channels, nominally 0 to 1, and a rectangle.

namespace engine {

struct Color {
    float r = 0.f, g = 0.f, b = 0.f, a = 0.f;

    friend Color operator+(Color x, Color y) {
        return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
    }
    friend Color operator*(Color c, float s) { return {c.r * s, c.g * s, c.b * s, c.a * s}; }
    friend bool operator==(const Color&, const Color&) = default;

    static Color Lerp(Color from, Color to, float t) { return from * (1.f - t) + to * t; }
};

struct Rect {
    float x = 0.f, y = 0.f, width = 0.f, height = 0.f;
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine
