/*
 * Turns each call into a std::runtime_error and never returns normally.
 */
#include "sceneutil/TesselCameraUtil.h"

#include <stdexcept>

namespace Tessel {

void TesselCameraUtil::get() {
    throw std::runtime_error("TesselCameraUtil.get: no camera to cast a ray from");
}

}  // namespace Tessel
