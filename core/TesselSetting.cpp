#include "core/TesselSetting.h"

bool TesselSetting::IsLAN = false;
TesselEffectLevel TesselSetting::PerformanceConfigLevel = TesselEffectLevel::Undefined;
