#pragma once
// Easing curves: maps of the time share 0..1 to the progress share, 0 at 0 and 1 at 1
// (the back and elastic families overshoot in between).

#include <string_view>

namespace engine::tween {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int kEaseCount = static_cast<int>(Ease::InOutBounce) + 1;

// The progress at time share t (clamped to 0..1).
float Evaluate(Ease ease, float t);
// The ease's name as in the enumeration ("InOutQuad"), and back; false when unknown.
std::string_view NameOf(Ease ease);
bool EaseFromName(std::string_view name, Ease& ease);

}  // namespace engine::tween
