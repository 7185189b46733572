#pragma once
// Conversions between Lua tables and protobuf messages for the pb module: fields by their
// proto names, nested messages as tables, repeated fields as sequences, maps as tables,
// enums as value names (names or numbers on the way in), bytes and strings as Lua
// strings, 64-bit integers as numbers when exact and decimal strings otherwise.

#include <google/protobuf/message.h>

#include <lua.hpp>

namespace script {

// Fills `message` from the table at `index`. Throws ScriptError naming the type and field
// for an unknown field name, a value of the wrong Lua type or out of range, two members
// of one oneof, or a table nested deeper than a message may be.
void PbFillMessage(lua_State* L, int index, google::protobuf::Message& message);

// Pushes a table of the fields set in `message` (what was on the wire; proto3 scalars
// that are zero are not set). Throws ScriptError when the Lua stack cannot grow.
void PbPushMessage(lua_State* L, const google::protobuf::Message& message);

}  // namespace script
