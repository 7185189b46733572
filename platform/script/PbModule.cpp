// The pb module: protobuf messages for scripts, with the schema in a pb state, and its
// submodules pb.io, pb.conv, pb.buffer, pb.slice and pb.unsafe (in package.loaded).
// docs/pb.md describes every function; PbCodec.cpp holds the codec itself.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/script/Errors.h"
#include "platform/script/NativeModules.h"
#include "platform/script/PbCodec.h"
#include "platform/script/PbObjects.h"
#include "platform/script/PbState.h"
#include "platform/script/PbWire.h"

namespace script {

namespace {

constexpr const char* kStateType = "pb.State";

// Every module function's first upvalue: the current state, whose box its environment
// table keeps alive at [1].
struct Holder {
    PbState* current;
};

Holder& HolderOf(lua_State* L) {
    return *static_cast<Holder*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int CollectState(lua_State* L) {
    auto** slot = static_cast<PbState**>(lua_touserdata(L, 1));
    if (*slot) {
        (*slot)->Release(L);
        delete *slot;
        *slot = nullptr;
    }
    return 0;
}

int StateToString(lua_State* L) {
    lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
    return 1;
}

// Pushes a new state box.
PbState& NewState(lua_State* L) {
    auto** slot = static_cast<PbState**>(lua_newuserdata(L, sizeof(PbState*)));
    *slot = nullptr;
    if (luaL_newmetatable(L, kStateType)) {
        lua_pushcfunction(L, CollectState);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, StateToString);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
    *slot = new PbState(L);
    return **slot;
}

PbState* ToState(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    luaL_getmetatable(L, kStateType);
    const bool same = lua_rawequal(L, -1, -2);
    lua_pop(L, 2);
    return same ? *static_cast<PbState**>(lua_touserdata(L, index)) : nullptr;
}

// Makes the state at `index` the current one.
void SetCurrent(lua_State* L, int index) {
    HolderOf(L).current = ToState(L, index);
    lua_getfenv(L, lua_upvalueindex(1));
    lua_pushvalue(L, index);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 1);
}

void PushCurrentBox(lua_State* L) {
    lua_getfenv(L, lua_upvalueindex(1));
    lua_rawgeti(L, -1, 1);
    lua_remove(L, -2);
}

void RefuseWhileBusy(PbState& state, const char* what) {
    if (state.busy)
        throw ScriptError(std::string(what) + " is not allowed inside a pb hook");
}

std::string_view StringArgument(lua_State* L, int index, const char* what) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw ScriptError(std::string("expected ") + what + " as argument " +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return {data, size};
}

PbType* FindType(lua_State* L, int index) {
    return PbCurrent(L).schema().Find(StringArgument(L, index, "a type name"));
}

PbType& MessageArgument(lua_State* L, int index) {
    PbType* type = FindType(L, index);
    if (!type || type->kind == PbType::Kind::Enum)
        throw ScriptError("type '" + std::string(lua_tostring(L, index)) + "' does not exist");
    return *type;
}

void PushString(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

const char* KindName(const PbType& type) {
    switch (type.kind) {
        case PbType::Kind::Enum:
            return "enum";
        case PbType::Kind::Map:
            return "map";
        default:
            return "message";
    }
}

// --- schema -------------------------------------------------------------------------

int Load(lua_State* L) {
    PbState& state = PbCurrent(L);
    RefuseWhileBusy(state, "pb.load");
    const char* data = nullptr;
    size_t size = 0;
    if (!PbBytesOf(L, 1, data, size))
        throw ScriptError(std::string("expected the bytes of a FileDescriptorSet, got ") +
                          luaL_typename(L, 1));
    size_t position = 0;
    const bool loaded = state.Load(L, {data, size}, position);
    lua_pushboolean(L, loaded);
    lua_pushnumber(L, static_cast<double>(position));
    return 2;
}

int LoadFile(lua_State* L) {
    const std::string_view path = StringArgument(L, 1, "a file name");
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(std::string(path).c_str(), "rb"),
                                               std::fclose);
    if (!file)
        throw ScriptError("cannot open file '" + std::string(path) + "'");
    std::string bytes;
    char chunk[8192];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.append(chunk, got);
    PbState& state = PbCurrent(L);
    RefuseWhileBusy(state, "pb.loadfile");
    size_t position = 0;
    const bool loaded = state.Load(L, bytes, position);
    lua_pushboolean(L, loaded);
    lua_pushnumber(L, static_cast<double>(position));
    return 2;
}

int Clear(lua_State* L) {
    PbState& state = PbCurrent(L);
    RefuseWhileBusy(state, "pb.clear");
    if (lua_isnoneornil(L, 1))
        state.Clear(L);
    else
        state.ClearType(L, StringArgument(L, 1, "a type name"));
    return 0;
}

int TypesNext(lua_State* L) {
    // Upvalues: the holder, the list of names, the next index.
    const auto index = static_cast<int>(lua_tonumber(L, lua_upvalueindex(3)));
    for (int i = index;; ++i) {
        lua_rawgeti(L, lua_upvalueindex(2), i);
        if (lua_isnil(L, -1))
            return 1;
        lua_pushnumber(L, i + 1);
        lua_replace(L, lua_upvalueindex(3));
        // A type cleared since the iteration began is passed over.
        const PbType* type = PbCurrent(L).schema().Find(lua_tostring(L, -1));
        if (!type) {
            lua_pop(L, 1);
            continue;
        }
        PushString(L, type->basename);
        lua_pushstring(L, KindName(*type));
        return 3;
    }
}

int Types(lua_State* L) {
    const std::vector<PbType*> types = PbCurrent(L).schema().Types();
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_createtable(L, static_cast<int>(types.size()), 0);
    for (size_t i = 0; i < types.size(); ++i) {
        PushString(L, types[i]->name);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_pushnumber(L, 1);
    lua_pushcclosure(L, PbGuarded<TypesNext>, 3);
    return 1;
}

int Type(lua_State* L) {
    const PbType* type = FindType(L, 1);
    if (!type)
        return 0;
    PushString(L, type->name);
    PushString(L, type->basename);
    lua_pushstring(L, KindName(*type));
    return 3;
}

const char* Label(const PbField& field) {
    if (field.repeated)
        return field.packed() ? "packed" : "repeated";
    return field.required ? "required" : "optional";
}

// Pushes what pb.field and pb.fields say of a field: name, number, type, default, label,
// oneof name and oneof index (the last two only for oneof members).
int PushFieldInfo(lua_State* L, const PbType& owner, const PbField& field) {
    PushString(L, field.name);
    lua_pushnumber(L, field.number);
    PushString(L, PbTypeName(field));
    if (field.hasDefault)
        PushString(L, field.defaultText);
    else
        lua_pushnil(L);
    lua_pushstring(L, Label(field));
    if (field.oneof < 0)
        return 5;
    PushString(L, owner.oneofs[static_cast<size_t>(field.oneof)]);
    lua_pushnumber(L, field.oneof + 1);
    return 7;
}

int FieldsNext(lua_State* L) {
    PbType* type = PbCurrent(L).schema().Find(lua_tostring(L, lua_upvalueindex(2)));
    const auto index = static_cast<size_t>(lua_tonumber(L, lua_upvalueindex(3)));
    lua_pushnumber(L, static_cast<double>(index + 1));
    lua_replace(L, lua_upvalueindex(3));
    if (!type)
        return 0;
    if (type->kind == PbType::Kind::Enum) {
        if (index >= type->values.size())
            return 0;
        PushString(L, type->values[index].name);
        lua_pushnumber(L, type->values[index].number);
        return 2;
    }
    if (index >= type->fields.size())
        return 0;
    return PushFieldInfo(L, *type, *type->fields[index]);
}

int Fields(lua_State* L) {
    const PbType* type = FindType(L, 1);
    if (!type)
        throw ScriptError("type '" + std::string(lua_tostring(L, 1)) + "' does not exist");
    lua_pushvalue(L, lua_upvalueindex(1));
    PushString(L, type->name);
    lua_pushnumber(L, 0);
    lua_pushcclosure(L, PbGuarded<FieldsNext>, 3);
    return 1;
}

int Field(lua_State* L) {
    const PbType* type = FindType(L, 1);
    if (!type)
        return 0;
    if (type->kind == PbType::Kind::Enum)
        throw ScriptError("type '" + type->name + "' is an enum; use pb.enum");
    const PbField* field = lua_type(L, 2) == LUA_TNUMBER
                               ? type->FieldByNumber(static_cast<int32_t>(lua_tonumber(L, 2)))
                               : type->FieldByName(StringArgument(L, 2, "a field name or number"));
    return field ? PushFieldInfo(L, *type, *field) : 0;
}

int TypeFormat(lua_State* L) {
    struct Entry {
        const char* type;
        const char* format;
    };
    static const Entry entries[] = {
        {"double", "F"},   {"float", "f"},   {"int64", "I"},  {"uint64", "U"}, {"int32", "i"},
        {"fixed64", "X"},  {"fixed32", "x"}, {"bool", "b"},   {"string", "s"}, {"group", "s"},
        {"message", "s"},  {"bytes", "s"},   {"uint32", "u"}, {"enum", "v"},   {"sfixed32", "y"},
        {"sfixed64", "Y"}, {"sint32", "j"},  {"sint64", "J"},
    };
    const std::string_view name = StringArgument(L, 1, "a type name");
    for (const Entry& entry : entries)
        if (name == entry.type) {
            lua_pushstring(L, entry.format);
            return 1;
        }
    return 0;
}

int Enum(lua_State* L) {
    const PbType* type = FindType(L, 1);
    if (!type || type->kind != PbType::Kind::Enum)
        throw ScriptError("enum type '" + std::string(lua_tostring(L, 1)) + "' does not exist");
    if (lua_type(L, 2) == LUA_TNUMBER) {
        const PbEnumValue* value = type->ValueByNumber(static_cast<int32_t>(lua_tonumber(L, 2)));
        if (!value)
            return 0;
        PushString(L, value->name);
        return 1;
    }
    const PbEnumValue* value = type->ValueByName(StringArgument(L, 2, "a value name or number"));
    if (!value)
        return 0;
    lua_pushnumber(L, value->number);
    return 1;
}

int Defaults(lua_State* L) {
    PbState& state = PbCurrent(L);
    PbType& type = MessageArgument(L, 1);
    if (lua_gettop(L) >= 2) {
        if (!lua_isnil(L, 2) && !lua_istable(L, 2))
            throw ScriptError("expected a table or nil as argument 2");
        PbPushDefaults(L, state, type);
        lua_pushvalue(L, 2);
        state.SetSlot(L, type, PbState::Slot::Defaults);
        return 1;  // the table it had
    }
    PbPushDefaults(L, state, type);
    return 1;
}

int HookSlot(lua_State* L, PbState::Slot slot) {
    PbState& state = PbCurrent(L);
    PbType* type = FindType(L, 1);
    if (!type)
        throw ScriptError("type '" + std::string(lua_tostring(L, 1)) + "' does not exist");
    if (const int ref = state.SlotRef(*type, slot)) {
        state.PushTable(L);
        lua_rawgeti(L, -1, ref);
        lua_remove(L, -2);
    } else {
        lua_pushnil(L);
    }
    if (lua_gettop(L) >= 3) {
        if (!lua_isnil(L, 2) && !lua_isfunction(L, 2))
            throw ScriptError("expected a function or nil as argument 2");
        lua_pushvalue(L, 2);
        state.SetSlot(L, *type, slot);
    }
    return 1;
}

int Hook(lua_State* L) {
    return HookSlot(L, PbState::Slot::Hook);
}

int EncodeHook(lua_State* L) {
    return HookSlot(L, PbState::Slot::EncodeHook);
}

int Option(lua_State* L) {
    PbState& state = PbCurrent(L);
    const std::string_view name = StringArgument(L, 1, "an option name");
    if (!state.options().Set(name))
        throw ScriptError("unknown option '" + std::string(name) + "'");
    state.DropMadeDefaults(L);
    return 0;
}

int State(lua_State* L) {
    PushCurrentBox(L);
    if (lua_gettop(L) == 1)
        return 1;
    RefuseWhileBusy(PbCurrent(L), "pb.state");
    if (lua_isnil(L, 1)) {
        NewState(L);
        SetCurrent(L, lua_gettop(L));
        lua_pop(L, 1);
        return 1;
    }
    if (!ToState(L, 1))
        throw ScriptError(std::string("expected a pb.State or nil, got ") + luaL_typename(L, 1));
    SetCurrent(L, 1);
    return 1;
}

// --- codec --------------------------------------------------------------------------

int Encode(lua_State* L) {
    PbState& state = PbCurrent(L);
    PbType& type = MessageArgument(L, 1);
    if (PbBuffer* buffer = PbToBuffer(L, 3)) {
        std::string bytes = buffer->bytes;
        PbEncode(L, state, type, 2, bytes);
        buffer->bytes = std::move(bytes);
        lua_settop(L, 3);
        return 1;
    }
    // The outermost call writes into the state's buffer; a hook's nested call gets its own.
    std::string local;
    std::string& bytes = state.busy ? local : state.scratch;
    bytes.clear();
    PbEncode(L, state, type, 2, bytes);
    lua_pushlstring(L, bytes.data(), bytes.size());
    if (bytes.capacity() > (1u << 20))
        std::string().swap(bytes);
    return 1;
}

int Decode(lua_State* L) {
    PbState& state = PbCurrent(L);
    PbType& type = MessageArgument(L, 1);
    const char* data = "";
    size_t size = 0;
    if (!lua_isnoneornil(L, 2) && !PbBytesOf(L, 2, data, size))
        throw ScriptError(std::string("expected a string or slice as argument 2, got ") +
                          luaL_typename(L, 2));
    const int into = lua_istable(L, 3) ? 3 : 0;
    PbDecode(L, state, type, data, size, into);
    return 1;
}

// --- bytes helpers ------------------------------------------------------------------

int Pack(lua_State* L) {
    const char* format = luaL_checkstring(L, 1);
    std::string bytes;
    PbPackValues(L, format, 2, bytes);
    PushString(L, bytes);
    return 1;
}

int Unpack(lua_State* L) {
    const char* data = nullptr;
    size_t size = 0;
    if (!PbBytesOf(L, 1, data, size))
        throw ScriptError(std::string("expected a string or slice as argument 1, got ") +
                          luaL_typename(L, 1));
    const char* format = luaL_checkstring(L, 2);
    size_t pos = 0;
    return PbUnpackValues(L, PbCurrent(L).options(), format, 3, data, 0, pos, size);
}

int ToHex(lua_State* L) {
    const char* data = nullptr;
    size_t size = 0;
    if (!PbBytesOf(L, 1, data, size))
        throw ScriptError(std::string("expected a string, buffer or slice, got ") +
                          luaL_typename(L, 1));
    size_t first = 0;
    size_t last = 0;
    PbRange(L, 2, size, first, last);
    std::string hex;
    for (size_t i = first; i < last; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (i > first)
            hex.push_back(' ');
        hex.push_back("0123456789ABCDEF"[byte >> 4]);
        hex.push_back("0123456789ABCDEF"[byte & 15]);
    }
    PushString(L, hex);
    return 1;
}

int FromHex(lua_State* L) {
    const std::string_view hex = StringArgument(L, 1, "a hex string");
    std::string bytes;
    int high = -1;
    for (const char c : hex) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            continue;  // separators
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    PushString(L, bytes);
    return 1;
}

int Result(lua_State* L) {
    const char* data = nullptr;
    size_t size = 0;
    if (PbSlice* slice = PbToSlice(L, 1)) {
        data = slice->data + slice->top().begin;
        size = slice->top().end - slice->top().begin;
    } else if (!PbBytesOf(L, 1, data, size)) {
        throw ScriptError(std::string("expected a buffer or slice, got ") + luaL_typename(L, 1));
    }
    size_t first = 0;
    size_t last = 0;
    PbRange(L, 2, size, first, last);
    lua_pushlstring(L, data + first, last - first);
    return 1;
}

// --- pb.conv ------------------------------------------------------------------------

uint64_t IntegerOf(lua_State* L, int index, PbKind kind) {
    uint64_t bits = 0;
    if (!PbToInteger(L, index, kind, bits))
        throw ScriptError(std::string("expected an integer in range of ") + PbScalarName(kind) +
                          ", got " + luaL_typename(L, index));
    return bits;
}

int EncodeInt32(lua_State* L) {
    // The varint an int32 writes: negative values sign-extended to 64 bits.
    PbPushInteger(L, PbCurrent(L).options(), PbKind::UInt64, IntegerOf(L, 1, PbKind::Int32));
    return 1;
}
int EncodeUInt32(lua_State* L) {
    lua_pushnumber(L, static_cast<uint32_t>(IntegerOf(L, 1, PbKind::Int32) & 0xffffffffu));
    return 1;
}
int EncodeSInt32(lua_State* L) {
    lua_pushnumber(L, pbwire::ZigZag32(static_cast<int32_t>(IntegerOf(L, 1, PbKind::Int32))));
    return 1;
}
int DecodeSInt32(lua_State* L) {
    lua_pushnumber(L, pbwire::UnZigZag32(static_cast<uint32_t>(IntegerOf(L, 1, PbKind::UInt32))));
    return 1;
}
int EncodeSInt64(lua_State* L) {
    PbPushInteger(L, PbCurrent(L).options(), PbKind::UInt64,
                  pbwire::ZigZag(static_cast<int64_t>(IntegerOf(L, 1, PbKind::Int64))));
    return 1;
}
int DecodeSInt64(lua_State* L) {
    PbPushInteger(L, PbCurrent(L).options(), PbKind::Int64,
                  static_cast<uint64_t>(pbwire::UnZigZag(IntegerOf(L, 1, PbKind::UInt64))));
    return 1;
}
int EncodeFloat(lua_State* L) {
    lua_pushnumber(L, pbwire::FloatBits(static_cast<float>(luaL_checknumber(L, 1))));
    return 1;
}
int DecodeFloat(lua_State* L) {
    lua_pushnumber(L, pbwire::BitsFloat(static_cast<uint32_t>(IntegerOf(L, 1, PbKind::UInt32))));
    return 1;
}
int EncodeDouble(lua_State* L) {
    PbPushInteger(L, PbCurrent(L).options(), PbKind::UInt64,
                  pbwire::DoubleBits(luaL_checknumber(L, 1)));
    return 1;
}
int DecodeDouble(lua_State* L) {
    uint64_t bits = 0;
    if (!PbToInteger(L, 1, PbKind::UInt64, bits) && !PbToInteger(L, 1, PbKind::Int64, bits))
        throw ScriptError(std::string("expected the 64 bits of a double, got ") +
                          luaL_typename(L, 1));
    lua_pushnumber(L, pbwire::BitsDouble(bits));
    return 1;
}

// --- pb.io --------------------------------------------------------------------------

int IoRead(lua_State* L) {
    FILE* file = stdin;
    std::unique_ptr<FILE, int (*)(FILE*)> owned(nullptr, std::fclose);
    if (!lua_isnoneornil(L, 1)) {
        const std::string path(StringArgument(L, 1, "a file name"));
        owned.reset(std::fopen(path.c_str(), "rb"));
        if (!owned) {
            lua_pushnil(L);
            lua_pushstring(L, ("cannot open file '" + path + "'").c_str());
            return 2;
        }
        file = owned.get();
    }
    std::string bytes;
    char chunk[8192];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.append(chunk, got);
    PushString(L, bytes);
    return 1;
}

bool WriteArguments(lua_State* L, int first, FILE* file) {
    for (int i = first; i <= lua_gettop(L); ++i) {
        const char* data = nullptr;
        size_t size = 0;
        if (!PbBytesOf(L, i, data, size))
            throw ScriptError(std::string("expected strings, buffers or slices, got ") +
                              luaL_typename(L, i));
        if (std::fwrite(data, 1, size, file) != size)
            return false;
    }
    return true;
}

int IoWrite(lua_State* L) {
    const bool ok = WriteArguments(L, 1, stdout) && std::fflush(stdout) == 0;
    lua_pushboolean(L, ok);
    return 1;
}

int IoDump(lua_State* L) {
    const std::string path(StringArgument(L, 1, "a file name"));
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) {
        lua_pushnil(L);
        lua_pushstring(L, ("cannot open file '" + path + "'").c_str());
        return 2;
    }
    const bool ok = WriteArguments(L, 2, file.get());
    lua_pushboolean(L, ok && std::fclose(file.release()) == 0);
    return 1;
}

// --- pb.unsafe ----------------------------------------------------------------------

// The memory an unsafe call names: a light userdata and a length the caller vouches for.
const char* Pointer(lua_State* L, int index, size_t& size) {
    if (lua_type(L, index) != LUA_TLIGHTUSERDATA)
        throw ScriptError(std::string("expected a light userdata as argument ") +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    if (lua_type(L, index + 1) != LUA_TNUMBER || lua_tonumber(L, index + 1) < 0)
        throw ScriptError("expected a length as argument " + std::to_string(index + 1));
    size = static_cast<size_t>(lua_tonumber(L, index + 1));
    const char* data = static_cast<const char*>(lua_touserdata(L, index));
    if (!data && size)
        throw ScriptError("a null pointer with a length");
    return data;
}

int UnsafeDecode(lua_State* L) {
    PbState& state = PbCurrent(L);
    PbType& type = MessageArgument(L, 1);
    size_t size = 0;
    const char* data = Pointer(L, 2, size);
    PbDecode(L, state, type, data ? data : "", size, lua_istable(L, 4) ? 4 : 0);
    return 1;
}

int UnsafeSlice(lua_State* L) {
    size_t size = 0;
    const char* data = Pointer(L, 1, size);
    PbPushSlice(L, data ? data : "", size, 0);
    return 1;
}

int UnsafeToUserdata(lua_State* L) {
    const std::string_view bytes = StringArgument(L, 1, "a string");
    lua_pushlightuserdata(L, const_cast<char*>(bytes.data()));
    return 1;
}

// --- opening --------------------------------------------------------------------------

void Register(lua_State* L, int holder, const luaL_Reg* functions) {
    lua_newtable(L);
    for (const luaL_Reg* function = functions; function->name; ++function) {
        lua_pushvalue(L, holder);
        lua_pushcclosure(L, function->func, 1);
        lua_setfield(L, -2, function->name);
    }
}

// Stores the table on top in package.loaded[name] (popping it).
void SetLoaded(lua_State* L, const char* name) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_insert(L, -2);
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
}

}  // namespace

PbState& PbCurrent(lua_State* L) {
    PbState* state = HolderOf(L).current;
    if (!state)
        throw ScriptError("the pb state is gone");
    return *state;
}

}  // namespace script

extern "C" int luaopen_pb(lua_State* L) {
    using namespace script;
    static const luaL_Reg functions[] = {
        {"load", PbGuarded<Load>},     {"loadfile", PbGuarded<LoadFile>},
        {"clear", PbGuarded<Clear>},   {"types", PbGuarded<Types>},
        {"type", PbGuarded<Type>},     {"fields", PbGuarded<Fields>},
        {"field", PbGuarded<Field>},   {"typefmt", PbGuarded<TypeFormat>},
        {"enum", PbGuarded<Enum>},     {"defaults", PbGuarded<Defaults>},
        {"hook", PbGuarded<Hook>},     {"encode_hook", PbGuarded<EncodeHook>},
        {"option", PbGuarded<Option>}, {"state", PbGuarded<State>},
        {"encode", PbGuarded<Encode>}, {"decode", PbGuarded<Decode>},
        {"pack", PbGuarded<Pack>},     {"unpack", PbGuarded<Unpack>},
        {"tohex", PbGuarded<ToHex>},   {"fromhex", PbGuarded<FromHex>},
        {"result", PbGuarded<Result>}, {nullptr, nullptr}};
    static const luaL_Reg conv[] = {{"encode_int32", PbGuarded<EncodeInt32>},
                                    {"encode_uint32", PbGuarded<EncodeUInt32>},
                                    {"encode_sint32", PbGuarded<EncodeSInt32>},
                                    {"decode_sint32", PbGuarded<DecodeSInt32>},
                                    {"encode_sint64", PbGuarded<EncodeSInt64>},
                                    {"decode_sint64", PbGuarded<DecodeSInt64>},
                                    {"encode_float", PbGuarded<EncodeFloat>},
                                    {"decode_float", PbGuarded<DecodeFloat>},
                                    {"encode_double", PbGuarded<EncodeDouble>},
                                    {"decode_double", PbGuarded<DecodeDouble>},
                                    {nullptr, nullptr}};
    static const luaL_Reg io[] = {{"read", PbGuarded<IoRead>},
                                  {"write", PbGuarded<IoWrite>},
                                  {"dump", PbGuarded<IoDump>},
                                  {nullptr, nullptr}};
    static const luaL_Reg unsafe[] = {{"decode", PbGuarded<UnsafeDecode>},
                                      {"slice", PbGuarded<UnsafeSlice>},
                                      {"touserdata", PbGuarded<UnsafeToUserdata>},
                                      {nullptr, nullptr}};

    // The holder and its first state.
    auto* holder = static_cast<Holder*>(lua_newuserdata(L, sizeof(Holder)));
    holder->current = nullptr;
    const int holderIndex = lua_gettop(L);
    lua_newtable(L);
    holder->current = &NewState(L);
    lua_rawseti(L, -2, 1);
    lua_setfenv(L, holderIndex);

    Register(L, holderIndex, conv);
    SetLoaded(L, "pb.conv");
    Register(L, holderIndex, io);
    SetLoaded(L, "pb.io");
    Register(L, holderIndex, unsafe);
    SetLoaded(L, "pb.unsafe");
    PbOpenBuffer(L, holderIndex);
    SetLoaded(L, "pb.buffer");
    PbOpenSlice(L, holderIndex);
    SetLoaded(L, "pb.slice");

    Register(L, holderIndex, functions);
    lua_pushvalue(L, -1);
    SetLoaded(L, "pb");
    lua_pushvalue(L, -1);
    lua_setglobal(L, "pb");
    lua_remove(L, holderIndex);
    return 1;
}
