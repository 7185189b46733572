#include "sceneutil/CameraExt.h"

#include <cstdint>

#include "platform/engine/Camera.h"

namespace Tessel {

void CameraExt::SetLayerCullingMask(engine::Camera* camera, int goLayer, bool cullingMaskEnable) {
    if (!engine::IsAlive(camera))
        return;
    // A negative layer's remainder is negative too; shifting by it would be undefined, so
    // it wraps into 0-31 as the bit pattern of the layer number does.
    const std::uint32_t bit = 1u << (static_cast<std::uint32_t>(goLayer) % 32u);
    const std::uint32_t mask = camera->cullingMask();
    camera->SetCullingMask(cullingMaskEnable ? (mask | bit) : (mask & ~bit));
}

void CameraExt::SetFieldOfView(engine::Camera* camera, float fieldOfView) {
    if (engine::IsAlive(camera))
        camera->SetFieldOfView(fieldOfView);
}

}  // namespace Tessel
