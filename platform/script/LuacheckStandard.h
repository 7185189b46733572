#pragma once
// A luacheck configuration of the script surface: every global table and field the
// bindings registered, the runtime's globals and the game's entry points, as the standard
// "tessel" (used with LuaJIT's own: std = "luajit+tessel").

#include <string>

#include "platform/script/ClassInfo.h"

namespace script {

std::string WriteLuacheckStandard(const detail::ClassRegistry& registry);

}  // namespace script
