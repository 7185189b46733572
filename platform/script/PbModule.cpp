// The pb module: protobuf messages for scripts, on a descriptor pool per state.
//   pb.load(bytes) -> true | false, message    pb.clear()
//   pb.encode(typeName, table) -> string       pb.decode(typeName, bytes) -> table
//   pb.type(typeName) -> full name | nil       pb.fields(typeName) -> {{name, number, type,
//   label}...}
// See docs/pb.md for how values map between Lua and the wire.

#include <climits>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "platform/script/Errors.h"
#include "platform/script/NativeModules.h"
#include "platform/script/PbCodec.h"
#include "platform/script/PbSchema.h"

namespace {

using script::PbSchema;
using script::ScriptError;

// The state's schema lives in a userdata kept in the registry under this key, and is the
// upvalue of every module function.
constexpr const char* kSchemaKey = "tessel.pb.schema";

PbSchema& SchemaOf(lua_State* L) {
    return **static_cast<PbSchema**>(lua_touserdata(L, lua_upvalueindex(1)));
}

int CollectSchema(lua_State* L) {
    auto** slot = static_cast<PbSchema**>(lua_touserdata(L, 1));
    delete *slot;
    *slot = nullptr;
    return 0;
}

// Pushes the state's schema userdata, made on first use.
void PushSchema(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, kSchemaKey);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    auto** slot = static_cast<PbSchema**>(lua_newuserdata(L, sizeof(PbSchema*)));
    *slot = nullptr;
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, CollectSchema);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    *slot = new PbSchema();
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kSchemaKey);
}

std::string_view StringArgument(lua_State* L, int index, const char* what) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw ScriptError(std::string("expected ") + what + " as argument " +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return {data, size};
}

const google::protobuf::Descriptor& MessageArgument(lua_State* L, const PbSchema& schema) {
    const std::string_view name = StringArgument(L, 1, "a message type name");
    const google::protobuf::Descriptor* type = schema.FindMessage(name);
    if (!type)
        throw ScriptError("unknown message type '" + std::string(name) + "'");
    return *type;
}

void PushString(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

int LoadBody(lua_State* L, PbSchema& schema) {
    const std::string error = schema.Load(StringArgument(L, 1, "the bytes of a FileDescriptorSet"));
    lua_pushboolean(L, error.empty());
    if (error.empty())
        return 1;
    PushString(L, error);
    return 2;
}

int EncodeBody(lua_State* L, PbSchema& schema) {
    const google::protobuf::Descriptor& type = MessageArgument(L, schema);
    if (lua_type(L, 2) != LUA_TTABLE)
        throw ScriptError("expected a table of " + type.full_name() + " as argument 2, got " +
                          luaL_typename(L, 2));
    const auto message = schema.NewMessage(&type);
    script::PbFillMessage(L, 2, *message);
    if (!message->IsInitialized())
        throw ScriptError(type.full_name() +
                          " misses required fields: " + message->InitializationErrorString());
    std::string bytes;
    message->SerializePartialToString(&bytes);
    PushString(L, bytes);
    return 1;
}

int DecodeBody(lua_State* L, PbSchema& schema) {
    const google::protobuf::Descriptor& type = MessageArgument(L, schema);
    const std::string_view bytes = StringArgument(L, 2, "a string of bytes");
    const auto message = schema.NewMessage(&type);
    if (bytes.size() > INT_MAX ||
        !message->ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size())))
        throw ScriptError("the bytes are not a valid " + type.full_name());
    if (!message->IsInitialized())
        throw ScriptError(type.full_name() +
                          " misses required fields: " + message->InitializationErrorString());
    script::PbPushMessage(L, *message);
    return 1;
}

int ClearBody(lua_State*, PbSchema& schema) {
    schema.Clear();
    return 0;
}

int TypeBody(lua_State* L, PbSchema& schema) {
    const google::protobuf::Descriptor* type =
        schema.FindMessage(StringArgument(L, 1, "a message type name"));
    if (type)
        PushString(L, type->full_name());
    else
        lua_pushnil(L);
    return 1;
}

int FieldsBody(lua_State* L, PbSchema& schema) {
    const google::protobuf::Descriptor& type = MessageArgument(L, schema);
    lua_createtable(L, type.field_count(), 0);
    for (int i = 0; i < type.field_count(); ++i) {
        const google::protobuf::FieldDescriptor& field = *type.field(i);
        lua_createtable(L, 0, 4);
        PushString(L, field.name());
        lua_setfield(L, -2, "name");
        lua_pushnumber(L, field.number());
        lua_setfield(L, -2, "number");
        PushString(L, script::PbFieldTypeName(field));
        lua_setfield(L, -2, "type");
        lua_pushstring(L, script::PbFieldLabel(field));
        lua_setfield(L, -2, "label");
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// Runs a body; a C++ exception becomes a script error "pb.NAME: message", raised only
// after every C++ object of the call is gone.
int Guard(lua_State* L, const char* name, int (*body)(lua_State*, PbSchema&)) {
    {
        try {
            return body(L, SchemaOf(L));
        } catch (const std::exception& error) {
            lua_pushfstring(L, "%s: %s", name, error.what());
        }
    }
    return lua_error(L);
}

int Load(lua_State* L) {
    return Guard(L, "pb.load", LoadBody);
}
int Encode(lua_State* L) {
    return Guard(L, "pb.encode", EncodeBody);
}
int Decode(lua_State* L) {
    return Guard(L, "pb.decode", DecodeBody);
}
int Clear(lua_State* L) {
    return Guard(L, "pb.clear", ClearBody);
}
int Type(lua_State* L) {
    return Guard(L, "pb.type", TypeBody);
}
int Fields(lua_State* L) {
    return Guard(L, "pb.fields", FieldsBody);
}

}  // namespace

extern "C" int luaopen_pb(lua_State* L) {
    static const luaL_Reg functions[] = {{"load", Load},    {"encode", Encode}, {"decode", Decode},
                                         {"clear", Clear},  {"type", Type},     {"fields", Fields},
                                         {nullptr, nullptr}};
    PushSchema(L);
    luaL_openlib(L, "pb", functions, 1);
    return 1;
}
