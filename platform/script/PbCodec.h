#pragma once
// Lua tables to protobuf wire bytes and back, driven by the types of a pb state: fields
// by name, nested messages as tables, repeated fields as sequences, maps as tables, enums
// as names (or numbers), 64-bit integers as numbers while exact and as strings beyond.
// The options of the state decide default values, enum and 64-bit forms, and hooks.
// Errors are ScriptErrors naming the field; malformed bytes never read past their end.

#include <lua.hpp>

#include <string>

#include "platform/script/PbState.h"

namespace script {

// Appends the message at stack `index` (a table) encoded as `type` to `out`.
void PbEncode(lua_State* L, PbState& state, PbType& type, int index, std::string& out);

// Decodes `size` bytes as a message of `type` and pushes its table; with `into` (a stack
// index, 0 for none) the fields go into that table.
void PbDecode(lua_State* L, PbState& state, PbType& type, const char* data, size_t size, int into);

// Pushes the default table of a message type (made from the schema unless a script set
// one): the zero or [default] value of every singular scalar and enum field.
void PbPushDefaults(lua_State* L, PbState& state, PbType& type);

// Whether a field has an entry in its type's default table, and that entry's value.
bool PbHasDefault(const PbType& owner, const PbField& field);
void PbPushDefaultValue(lua_State* L, PbState& state, const PbType& owner, const PbField& field);

// Pushes the value of an integer field kind as the options want it.
void PbPushInteger(lua_State* L, const PbOptions& options, PbKind kind, uint64_t bits);
// Reads the Lua value at `index` as an integer of `kind` (number or numeric string);
// false when it is neither or out of the kind's range.
bool PbToInteger(lua_State* L, int index, PbKind kind, uint64_t& bits);

}  // namespace script
