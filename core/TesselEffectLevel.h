#pragma once
// The process-wide performance level that scripts choose for the device.

#include <cstdint>

enum class TesselEffectLevel : std::int32_t {
    Undefined = 0,
    Low = 1,
    Normal = 2,
    High = 3,
    ForceHightest = 4,
};
