// The preferences file decoder: any bytes are rejected or accepted without fault, and
// what is accepted is written back and read again to the same values.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/engine/PrefsFile.h"

namespace {

bool Same(const engine::detail::PrefsValue& a, const engine::detail::PrefsValue& b) {
    const float* fa = std::get_if<float>(&a);
    const float* fb = std::get_if<float>(&b);
    if (fa && fb && std::isnan(*fa))
        return std::isnan(*fb);
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using engine::detail::PrefsValues;
    PrefsValues values;
    if (!engine::detail::ParsePrefs({reinterpret_cast<const char*>(data), size}, values))
        return 0;
    PrefsValues again;
    if (!engine::detail::ParsePrefs(engine::detail::FormatPrefs(values), again))
        std::abort();
    if (again.size() != values.size())
        std::abort();
    for (const auto& [key, value] : values) {
        auto found = again.find(key);
        if (found == again.end() || !Same(found->second, value))
            std::abort();
    }
    return 0;
}
