/*
 * Checks how the one static level in TesselSetting steers every getter and setter called here. The
 * single parameterized body stores its level, then compares each result with either the caller's
 * own value or a fixed replacement. The replacements are expected at ForceHightest alone; the
 * other three levels, Undefined included, must pass values through.
 */
#include "core/RuntimePerformanceConfigManager.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/TesselSetting.h"
#include "platform/engine/QualitySettings.h"

namespace {

using engine::RenderTextureFormat;
using Tessel::RuntimePerformanceConfigManager;

class RuntimePerformanceConfigManagerTest : public ::testing::TestWithParam<TesselEffectLevel> {
  protected:
    // The level is static and outlives the fixture, so it is put back for whatever test runs next
    // in this process.
    void TearDown() override {
        TesselSetting::PerformanceConfigLevel = TesselEffectLevel::Undefined;
    }
};

TEST_P(RuntimePerformanceConfigManagerTest, OnlyForceHightestOverridesTheCallersValues) {
    TesselSetting::PerformanceConfigLevel = GetParam();
    const bool forced = GetParam() == TesselEffectLevel::ForceHightest;
    EXPECT_EQ(RuntimePerformanceConfigManager::Level(), GetParam());
    EXPECT_EQ(RuntimePerformanceConfigManager::CanUseCustomConfig(), !forced);

    RuntimePerformanceConfigManager::SetGlobalMaximumLOD(300);
    EXPECT_EQ(engine::QualitySettings::globalMaximumLOD(),
              forced ? std::numeric_limits<int>::max() : 300);
    // The forced distance is the largest finite float, not infinity.
    EXPECT_EQ(RuntimePerformanceConfigManager::GetSceneMaxVisibleDistance(80.f),
              forced ? 3.4028235e38f : 80.f);
    // True is passed in, so a false result can come only from the override.
    EXPECT_EQ(RuntimePerformanceConfigManager::IsForceToMono(true), !forced);
    EXPECT_EQ(RuntimePerformanceConfigManager::GetAudioQuality(0.25f), forced ? 1.f : 0.25f);
    EXPECT_EQ(RuntimePerformanceConfigManager::GetTemporaryRenderTextureRenderTextureFormat(
                  RenderTextureFormat::RGB565),
              forced ? RenderTextureFormat::ARGB32 : RenderTextureFormat::RGB565);
}

INSTANTIATE_TEST_SUITE_P(Levels, RuntimePerformanceConfigManagerTest,
                         ::testing::Values(TesselEffectLevel::Undefined, TesselEffectLevel::Low,
                                           TesselEffectLevel::High,
                                           TesselEffectLevel::ForceHightest));

}  // namespace
