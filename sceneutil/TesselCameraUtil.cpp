#include "sceneutil/TesselCameraUtil.h"

#include <stdexcept>

#include "platform/ui/EventSystem.h"

namespace Tessel {

void TesselCameraUtil::get() {
    const engine::Vector2 pointer = engine::ui::EventSystem::current().pointer().position;
    (void)pointer;
    throw std::runtime_error("TesselCameraUtil.get: no camera to cast a ray from");
}

}  // namespace Tessel
