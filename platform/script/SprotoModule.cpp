// The sproto.core module that sproto's Lua wrappers call: schemas from a schema binary,
// types and protocols by name, encode/decode, and 0-packing. docs/sproto.md describes
// it; Sproto.cpp holds the formats.

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/script/Errors.h"
#include "platform/script/NativeModules.h"
#include "platform/script/PbObjects.h"
#include "platform/script/Sproto.h"

namespace script {

namespace {

constexpr const char* kProtoType = "sproto.Proto";
constexpr const char* kTypeType = "sproto.Type";

struct ProtoBox {
    std::shared_ptr<const SprotoSchema> schema;
};

// A type keeps its schema alive: a script may drop the schema's handle first.
struct TypeBox {
    std::shared_ptr<const SprotoSchema> schema;
    const SprotoType* type;
};

// saveproto/loadproto slots, shared by every script state of the process.
constexpr int kSlots = 16;
std::mutex slotsMutex;
std::shared_ptr<const SprotoSchema> slots[kSlots];

template <typename T>
T* ToBox(lua_State* L, int index, const char* typeName) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, typeName);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? static_cast<T*>(lua_touserdata(L, index)) : nullptr;
}

template <typename T>
int Collect(lua_State* L) {
    static_cast<T*>(lua_touserdata(L, 1))->~T();
    return 0;
}

template <typename T>
T& NewBox(lua_State* L, const char* typeName) {
    T* box = new (lua_newuserdata(L, sizeof(T))) T();
    if (luaL_newmetatable(L, typeName)) {
        lua_pushcfunction(L, Collect<T>);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    return *box;
}

const SprotoSchema& ProtoArgument(lua_State* L, int index) {
    ProtoBox* box = ToBox<ProtoBox>(L, index, kProtoType);
    if (!box)
        throw ScriptError(std::string("sproto: expected a sproto object as argument ") +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    if (!box->schema)
        throw ScriptError("sproto: the sproto object was deleted");
    return *box->schema;
}

void PushType(lua_State* L, const std::shared_ptr<const SprotoSchema>& schema,
              const SprotoType& type) {
    TypeBox& box = NewBox<TypeBox>(L, kTypeType);
    box.schema = schema;
    box.type = &type;
}

std::shared_ptr<const SprotoSchema> SharedSchema(lua_State* L, int index) {
    ProtoArgument(L, index);
    return ToBox<ProtoBox>(L, index, kProtoType)->schema;
}

// The type argument; nullptr for the marker of a `response nil` protocol.
const TypeBox* TypeArgument(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA && !lua_touserdata(L, index))
        return nullptr;
    TypeBox* box = ToBox<TypeBox>(L, index, kTypeType);
    if (!box)
        throw ScriptError(std::string("sproto: expected a sproto type as argument ") +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    return box;
}

// Bytes given as a string (then `next` is the argument after it) or as a pointer and a
// size (two arguments).
std::string_view BytesArgument(lua_State* L, int index, int& next) {
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t size = 0;
        const char* data = lua_tolstring(L, index, &size);
        next = index + 1;
        return {data, size};
    }
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA || lua_type(L, index) == LUA_TUSERDATA) {
        if (lua_type(L, index + 1) != LUA_TNUMBER || lua_tonumber(L, index + 1) < 0)
            throw ScriptError("sproto: expected a size after the pointer");
        const auto size = static_cast<size_t>(lua_tonumber(L, index + 1));
        const char* data = static_cast<const char*>(lua_touserdata(L, index));
        if (!data && size)
            throw ScriptError("sproto: a null pointer with a size");
        next = index + 2;
        return {data ? data : "", size};
    }
    throw ScriptError(std::string("sproto: expected a string or a pointer and a size, got ") +
                      luaL_typename(L, index));
}

int NewProto(lua_State* L) {
    int next = 0;
    const std::string_view binary = BytesArgument(L, 1, next);
    std::shared_ptr<const SprotoSchema> schema;
    try {
        schema = SprotoSchema::Parse(binary);
    } catch (const ScriptError& error) {
        lua_pushnil(L);
        lua_pushstring(L, error.what());
        return 2;
    }
    NewBox<ProtoBox>(L, kProtoType).schema = std::move(schema);
    return 1;
}

int DeleteProto(lua_State* L) {
    if (ProtoBox* box = ToBox<ProtoBox>(L, 1, kProtoType))
        box->schema.reset();
    return 0;
}

int ShareNew(lua_State* L) {
    NewBox<ProtoBox>(L, kProtoType).schema = SharedSchema(L, 1);
    return 1;
}

int DumpProto(lua_State* L) {
    const SprotoSchema& schema = ProtoArgument(L, 1);
    std::string text;
    for (const SprotoType& type : schema.types) {
        text += "." + type.name + " {\n";
        for (const SprotoField& field : type.fields) {
            text += "    " + field.name + " " + std::to_string(field.tag) + " : ";
            if (field.array)
                text += "*";
            if (field.kind == SprotoField::Kind::Struct)
                text += schema.types[static_cast<size_t>(field.type)].name;
            else
                text += field.kind == SprotoField::Kind::Integer   ? "integer"
                        : field.kind == SprotoField::Kind::Boolean ? "boolean"
                        : field.kind == SprotoField::Kind::Double  ? "double"
                        : field.binary                             ? "binary"
                                                                   : "string";
            text += "\n";
        }
        text += "}\n";
    }
    for (const SprotoProtocol& protocol : schema.protocols)
        text += protocol.name + " " + std::to_string(protocol.tag) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int QueryType(lua_State* L) {
    const std::shared_ptr<const SprotoSchema> schema = SharedSchema(L, 1);
    const SprotoType* type = schema->FindType(luaL_checkstring(L, 2));
    if (!type)
        return 0;
    PushType(L, schema, *type);
    return 1;
}

int Encode(lua_State* L) {
    const TypeBox* box = TypeArgument(L, 1);
    if (!box) {
        lua_pushliteral(L, "");
        return 1;
    }
    const std::string bytes = SprotoEncode(L, *box->schema, *box->type, 2);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int Decode(lua_State* L) {
    const TypeBox* box = TypeArgument(L, 1);
    int next = 0;
    const std::string_view bytes = BytesArgument(L, 2, next);
    if (!box)
        return 0;
    const int into = lua_istable(L, next) ? next : 0;
    const size_t used = SprotoDecode(L, *box->schema, *box->type, bytes.data(), bytes.size(), into);
    lua_pushnumber(L, static_cast<double>(used));
    return 2;
}

int Pack(lua_State* L) {
    int next = 0;
    const std::string packed = SprotoPack(BytesArgument(L, 1, next));
    lua_pushlstring(L, packed.data(), packed.size());
    return 1;
}

int Unpack(lua_State* L) {
    int next = 0;
    const std::string bytes = SprotoUnpack(BytesArgument(L, 1, next));
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int Protocol(lua_State* L) {
    const std::shared_ptr<const SprotoSchema> schema = SharedSchema(L, 1);
    const bool byTag = lua_type(L, 2) == LUA_TNUMBER;
    const SprotoProtocol* protocol =
        byTag ? schema->FindProtocol(static_cast<int>(lua_tonumber(L, 2)))
              : schema->FindProtocol(luaL_checkstring(L, 2));
    if (!protocol)
        return 0;
    if (byTag)
        lua_pushlstring(L, protocol->name.data(), protocol->name.size());
    else
        lua_pushnumber(L, protocol->tag);
    if (protocol->request >= 0)
        PushType(L, schema, schema->types[static_cast<size_t>(protocol->request)]);
    else
        lua_pushnil(L);
    if (protocol->response >= 0)
        PushType(L, schema, schema->types[static_cast<size_t>(protocol->response)]);
    else if (protocol->confirm)
        lua_pushlightuserdata(L, nullptr);  // truthy; encodes to "" and decodes to nil
    else
        lua_pushnil(L);
    return 3;
}

int Default(lua_State* L) {
    const TypeBox* box = TypeArgument(L, 1);
    if (!box)
        return 0;
    SprotoPushDefault(L, *box->schema, *box->type);
    return 1;
}

int SlotArgument(lua_State* L, int index) {
    const lua_Number slot = luaL_optnumber(L, index, 0);
    if (slot < 0 || slot >= kSlots || slot != static_cast<int>(slot))
        throw ScriptError("sproto: the slot must be 0.." + std::to_string(kSlots - 1));
    return static_cast<int>(slot);
}

int SaveProto(lua_State* L) {
    std::shared_ptr<const SprotoSchema> schema = SharedSchema(L, 1);
    const int slot = SlotArgument(L, 2);
    const std::lock_guard<std::mutex> lock(slotsMutex);
    slots[slot] = std::move(schema);
    return 0;
}

int LoadProto(lua_State* L) {
    const int slot = SlotArgument(L, 1);
    std::shared_ptr<const SprotoSchema> schema;
    {
        const std::lock_guard<std::mutex> lock(slotsMutex);
        schema = slots[slot];
    }
    if (!schema)
        throw ScriptError("sproto: no schema saved in slot " + std::to_string(slot));
    NewBox<ProtoBox>(L, kProtoType).schema = std::move(schema);
    return 1;
}

}  // namespace

}  // namespace script

extern "C" int luaopen_sproto_core(lua_State* L) {
    using namespace script;
    static const luaL_Reg functions[] = {
        {"newproto", PbGuarded<NewProto>},   {"deleteproto", PbGuarded<DeleteProto>},
        {"dumpproto", PbGuarded<DumpProto>}, {"querytype", PbGuarded<QueryType>},
        {"encode", PbGuarded<Encode>},       {"decode", PbGuarded<Decode>},
        {"pack", PbGuarded<Pack>},           {"unpack", PbGuarded<Unpack>},
        {"protocol", PbGuarded<Protocol>},   {"default", PbGuarded<Default>},
        {"sharenew", PbGuarded<ShareNew>},   {"saveproto", PbGuarded<SaveProto>},
        {"loadproto", PbGuarded<LoadProto>}, {nullptr, nullptr}};
    // LuaJIT's numbers are doubles: the largest integers they all hold exactly stand in
    // for the integer limits that schema parsers compare against.
    lua_getglobal(L, "math");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "maxinteger");
        const bool missing = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (missing) {
            lua_pushnumber(L, 9007199254740992.0);
            lua_setfield(L, -2, "maxinteger");
            lua_pushnumber(L, -9007199254740992.0);
            lua_setfield(L, -2, "mininteger");
        }
    }
    lua_pop(L, 1);
    lua_newtable(L);
    for (const luaL_Reg* function = functions; function->name; ++function) {
        lua_pushcfunction(L, function->func);
        lua_setfield(L, -2, function->name);
    }
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "sproto.core");
    lua_pop(L, 1);
    return 1;
}
