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

std::string StringHelper::GetHostFromUrl(std::string_view url) {
    if (url.find("http://") == std::string_view::npos &&
        url.find("https://") == std::string_view::npos)
        return {};
    for (std::size_t slashes = url.find("//"); slashes != std::string_view::npos;
         slashes = url.find("//", slashes + 1)) {
        const std::string_view rest = url.substr(slashes + 2);
        const std::string_view host = rest.substr(0, rest.find('/'));
        if (!host.empty())
            return std::string(host);
    }
    return {};
}

}  // namespace Tessel
