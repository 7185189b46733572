#pragma once
// Script-visible entry points without a working body. `TesselCameraUtil.get` has no
// camera to cast a ray from, so it always fails with an error for its caller; `RaycastHit` is a
// record scripts may read and write. `TesselAstartPathUtil.FindPath` does nothing and calls nothing
// back.

#include "platform/engine/Math.h"
#include "platform/script/LuaRef.h"

namespace engine {
class SceneObject;
}

namespace Tessel {

// What a ray hit: the point, the surface normal there, the distance along the ray and
// the object hit (none here: nothing casts rays).
struct RaycastHit {
    engine::Vector3 point;
    engine::Vector3 normal;
    float distance = 0.f;
};

class TesselCameraUtil {
  public:
    static inline RaycastHit RaycastHit_;
    // Throws std::runtime_error: there is no camera to cast a ray from.
    static void get();
};

class TesselAstartPathUtil {
  public:
    static void FindPath(engine::Vector3 start, engine::Vector3 end, script::LuaFunction handle,
                         script::LuaTable table) {
        (void)start, (void)end, (void)handle, (void)table;
    }
};

}  // namespace Tessel
