#pragma once
// Applies the process-wide performance level: at ForceHightest every quality decision
// that passes through here is forced to the highest setting; at every other level the
// caller's own value is used.

#include "core/TesselEffectLevel.h"
#include "platform/engine/RenderTextureFormat.h"

namespace Tessel {

class RuntimePerformanceConfigManager {
  public:
    RuntimePerformanceConfigManager() = delete;

    static TesselEffectLevel Level();
    static bool CanUseCustomConfig();

    static void SetGlobalMaximumLOD(int lod);
    static float GetSceneMaxVisibleDistance(float sceneMaxVisibleDistance);
    static bool IsForceToMono(bool forceToMono);
    static float GetAudioQuality(float audioQuality);
    static engine::RenderTextureFormat GetTemporaryRenderTextureRenderTextureFormat(
        engine::RenderTextureFormat format);
};

}  // namespace Tessel
