#pragma once
// Conversions for the engine's float vectors: compact text forms and their parsing,
// placing a 2D point on the ground plane, and folding Euler angles into [-180, 180].

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Math.h"

namespace Tessel {

class VectorHelper {
  public:
    VectorHelper() = delete;

    // Components with one decimal each, joined by "," without spaces: "1.0,-2.5".
    static std::string ToString(engine::Vector2 v);
    static std::string ToString(engine::Vector3 v);
    static std::string ToString(engine::Vector4 v);

    // Splits at every ","; with exactly as many pieces as components, each piece is
    // parsed as a float (std::invalid_argument when one is not a number); with any
    // other count a warning is logged and `fallback` returned.
    static engine::Vector2 ParseToVector2(std::string_view text, engine::Vector2 fallback);
    static engine::Vector3 ParseToVector3(std::string_view text, engine::Vector3 fallback);
    static engine::Vector4 ParseToVector4(std::string_view text, engine::Vector4 fallback);

    // (v.x, 0, v.y): the 2D point (x, y) on the horizontal plane; v.z is ignored.
    static engine::Vector3 To2DSpace(engine::Vector3 v);
    static std::vector<engine::Vector3> NewVector3Array(int count);

    // Folds an angle in degrees into [-180, 180]; 180 and -180 stay as they are.
    static float GetLimitedEulerAngle(float originEuler);
    static engine::Vector3 GetLimitedEulerAngle(engine::Vector3 originEuler);
};

}  // namespace Tessel
