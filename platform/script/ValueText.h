#pragma once
// A short, readable text of any Lua value for logs: tables are shown with their members
// up to a depth and a number of members, not as an address.

#include <lua.hpp>

#include <string>

namespace script {

// The text of the value at index: strings as they are (quoted inside tables), tables as
// {1, 2, name = "x", sub = {...}} with keys in a stable order, at most kTextDepth levels
// and kTextMembers members each; a value with __tostring, and anything else, as tostring
// gives it.
inline constexpr int kTextDepth = 2;
inline constexpr int kTextMembers = 16;
std::string ValueText(lua_State* L, int index);

}  // namespace script
