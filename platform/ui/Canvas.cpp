#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/ui/Screen.h"

namespace engine::ui {

void Canvas::SetReferenceResolution(Vector2 resolution) {
    if (resolution.x > 0.f && resolution.y > 0.f)
        referenceResolution_ = resolution;
}

float Canvas::scaleFactor() const {
    // Blended in log space, so that matching halfway between a wider and a taller screen
    // scales by the geometric mean of the two ratios.
    const Vector2 screen = Screen::size();
    const float byWidth = std::log2(screen.x / referenceResolution_.x);
    const float byHeight = std::log2(screen.y / referenceResolution_.y);
    return std::exp2(byWidth + (byHeight - byWidth) * match_);
}

Vector2 Canvas::size() const {
    return Screen::size() / scaleFactor();
}

}  // namespace engine::ui
