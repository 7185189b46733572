#pragma once
// Two camera helpers for scripts: one layer's bit of the culling mask, and the field of
// view. Both do nothing for a missing camera.

namespace engine {
class Camera;
}

namespace Tessel {

class CameraExt {
  public:
    // The bit of layer goLayer modulo 32 set (enabled) or cleared.
    static void SetLayerCullingMask(engine::Camera* camera, int goLayer, bool cullingMaskEnable);
    static void SetFieldOfView(engine::Camera* camera, float fieldOfView);
};

}  // namespace Tessel
