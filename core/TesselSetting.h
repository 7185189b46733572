#pragma once
// Two process-wide settings that scripts set. Main thread only.

#include "core/TesselEffectLevel.h"

class TesselSetting {
  public:
    // Only static members; scripts may still make an instance (New), as of any class.
    TesselSetting() = default;

    // A flag for the scripts; the framework itself never reads it.
    static bool IsLAN;
    // Read by RuntimePerformanceConfigManager.
    static TesselEffectLevel PerformanceConfigLevel;
};
