#pragma once
// Type stubs and an API reference written from what the binding builders recorded in a
// state's class registry: classes, libraries, enumerations and callback constructors with
// every member's kind and, per overload, its parameter and result types.

#include <map>
#include <string>

#include "platform/script/ClassInfo.h"

namespace script {

// Lua language-server annotation files, by file name: one per top-level table
// ("Tessel.lua", "Engine.lua", "System.lua") and "Globals.lua" for global classes.
std::map<std::string, std::string> WriteTypeStubs(const detail::ClassRegistry& registry);

// The hand-written stubs of what scripts have beside the bindings, by file name: the
// runtime's value types, beats and coroutine waits ("Runtime.lua") and each native module
// ("cjson.lua", "pb.lua", ...).
const std::map<std::string, std::string>& RuntimeStubs();

// A Markdown reference of the same surface, one section per class, library or enumeration.
std::string WriteApiReference(const detail::ClassRegistry& registry);

}  // namespace script
