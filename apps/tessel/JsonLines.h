#pragma once
// Where the members of a JSON text are: the line of each member and array element, so a
// message about a member can name the line it is on.

#include <map>
#include <string>
#include <string_view>

namespace tessel_tool {

// The line (from 1) of every member and array element of a JSON text, by JSON pointer
// ("/bundles/ui~1hero/assets/0"); empty when the text does not parse.
std::map<std::string, int> JsonLines(std::string_view text);

// A member name or index as a JSON pointer step ("ui/hero" -> "ui~1hero").
std::string JsonPointerToken(std::string token);

}  // namespace tessel_tool
