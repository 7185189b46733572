#pragma once
// Engine-internal: the text of the preferences file.
// {"int": {key: n}, "float": {key: x | "nan" | "inf" | "-inf"}, "string": {key: s}}

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace engine::detail {

using PrefsValue = std::variant<int, float, std::string>;
using PrefsValues = std::map<std::string, PrefsValue, std::less<>>;

std::string FormatPrefs(const PrefsValues& values);
// False (and `values` untouched) when the text is not a preferences file.
bool ParsePrefs(std::string_view text, PrefsValues& values);

}  // namespace engine::detail
