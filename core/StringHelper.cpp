#include "core/StringHelper.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace Tessel {

std::string StringHelper::FormatBytes(int64_t bytes) {
    static constexpr std::array<const char*, 4> kUnits = {"B", "KB", "MB", "GB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < kUnits.size()) {
        value /= 1024;
        ++unit;
    }
    // Two decimals, halves rounded away from zero, trailing zeros and point dropped.
    double rounded = std::round(value * 100) / 100;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", rounded);
    std::string number(text);
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.')
        number.pop_back();
    if (number == "-0")
        number = "0";
    return number + " " + kUnits[unit];
}

}  // namespace Tessel
