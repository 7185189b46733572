#include "core/RuntimePerformanceConfigManager.h"

#include <limits>

#include "core/TesselSetting.h"
#include "platform/engine/QualitySettings.h"

namespace Tessel {

namespace {
bool Forced() {
    return TesselSetting::PerformanceConfigLevel == TesselEffectLevel::ForceHightest;
}
}  // namespace

TesselEffectLevel RuntimePerformanceConfigManager::Level() {
    return TesselSetting::PerformanceConfigLevel;
}

bool RuntimePerformanceConfigManager::CanUseCustomConfig() {
    return !Forced();
}

void RuntimePerformanceConfigManager::SetGlobalMaximumLOD(int lod) {
    engine::QualitySettings::SetGlobalMaximumLOD(Forced() ? std::numeric_limits<int>::max() : lod);
}

float RuntimePerformanceConfigManager::GetSceneMaxVisibleDistance(float sceneMaxVisibleDistance) {
    return Forced() ? std::numeric_limits<float>::max() : sceneMaxVisibleDistance;
}

bool RuntimePerformanceConfigManager::IsForceToMono(bool forceToMono) {
    return Forced() ? false : forceToMono;
}

float RuntimePerformanceConfigManager::GetAudioQuality(float audioQuality) {
    return Forced() ? 1.f : audioQuality;
}

engine::RenderTextureFormat
RuntimePerformanceConfigManager::GetTemporaryRenderTextureRenderTextureFormat(
    engine::RenderTextureFormat format) {
    return Forced() ? engine::RenderTextureFormat::ARGB32 : format;
}

}  // namespace Tessel
