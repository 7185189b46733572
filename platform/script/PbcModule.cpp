// The protobuf.c module that the pbc library's Lua wrapper (protobuf.lua) calls: an
// environment of registered FileDescriptorSets (the pb module's schema reader), decoding
// into a target table with sub-messages handed to a callback as their exact bytes, read
// messages and write messages field by field, and patterns. Values: enums are names, a
// negative int32 is a ten-byte varint, 64-bit integers are numbers, a fixed64 reads as
// its eight bytes and a fixed32 as a light userdata. docs/protobuf-c.md describes it.
//
// Read and write messages and patterns refer to their types by name and look them up at
// each call, so registering more sets never leaves them pointing at replaced fields.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Errors.h"
#include "platform/script/NativeModules.h"
#include "platform/script/PbObjects.h"
#include "platform/script/PbSchema.h"
#include "platform/script/PbWire.h"

namespace script {

namespace {

using pbwire::WireType;

constexpr const char* kEnvType = "pbc.Env";
constexpr const char* kGcType = "pbc.Gc";
constexpr const char* kReadType = "pbc.RMessage";
constexpr const char* kWriteType = "pbc.WMessage";
constexpr const char* kPatternType = "pbc.Pattern";
constexpr int kRepeated = 128;

struct Env {
    PbSchema schema;
    std::string lastError;
};

// One value read from the wire: the bits of a number, or the bytes of a string or
// message (a view into the bytes read).
struct Value {
    uint64_t bits = 0;
    std::string_view bytes;
    size_t offset = 0;  // where the bytes start in the message read
};

struct ReadMessage {
    // The message's own copy of its bytes, which the values view (on the heap, so a
    // move keeps them where they are).
    std::unique_ptr<std::string> source;
    std::string type;  // full name with its leading dot
    std::vector<std::pair<std::string, std::vector<Value>>> fields;
    const std::vector<Value>* Find(std::string_view name) const {
        for (const auto& [field, values] : fields)
            if (field == name)
                return &values;
        return nullptr;
    }
};

struct WriteMessage;
struct WriteValue {
    int32_t number = 0;  // the field's
    struct {
        uint64_t bits = 0;
        std::string bytes;
    } value;
    WriteMessage* child = nullptr;  // kept alive by the writer's environment table
};
struct WriteMessage {
    Env* env = nullptr;  // kept alive by the writer's environment table
    std::string type;
    // The type as last looked up, and the schema generation it was looked up in.
    const PbType* cached = nullptr;
    uint64_t generation = 0;
    std::vector<WriteValue> values;
    std::string buffer;  // what _wmessage_buffer last gave out
};

struct Pattern {
    std::string type;
    std::vector<std::string> fields;
};

// Every function of the module carries the objects' metatables as its upvalues, in this
// order: telling an object's kind costs no registry lookup.
constexpr const char* kTypes[] = {kEnvType, kGcType, kReadType, kWriteType, kPatternType};

int MetatableIndex(const char* typeName) {
    for (int i = 0; i < 5; ++i)
        if (kTypes[i] == typeName)
            return lua_upvalueindex(i + 1);
    throw ScriptError("protobuf.c: no such object type");
}

template <typename T>
T* ToBox(lua_State* L, int index, const char* typeName) {
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    const bool same = lua_rawequal(L, -1, MetatableIndex(typeName));
    lua_pop(L, 1);
    return same ? static_cast<T*>(lua_touserdata(L, index)) : nullptr;
}

template <typename T>
T& CheckBox(lua_State* L, int index, const char* typeName) {
    T* box = ToBox<T>(L, index, typeName);
    if (!box)
        throw ScriptError(std::string("protobuf.c: expected a ") + typeName + " as argument " +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    return *box;
}

template <typename T>
int Collect(lua_State* L) {
    static_cast<T*>(lua_touserdata(L, 1))->~T();
    return 0;
}

// A new object whose environment table holds `anchor` (a stack index, 0 for none).
template <typename T>
T& NewBox(lua_State* L, const char* typeName, int anchor) {
    anchor = anchor < 0 ? lua_gettop(L) + anchor + 1 : anchor;
    T* box = new (lua_newuserdata(L, sizeof(T))) T();
    lua_pushvalue(L, MetatableIndex(typeName));
    lua_setmetatable(L, -2);
    lua_createtable(L, 1, 0);
    if (anchor) {
        lua_pushvalue(L, anchor);
        lua_rawseti(L, -2, 1);
    }
    lua_setfenv(L, -2);
    return *box;
}

// The environment an object was made in (its environment table's first entry).
Env& EnvOf(lua_State* L, int index) {
    lua_getfenv(L, index);
    lua_rawgeti(L, -1, 1);
    Env* env = ToBox<Env>(L, -1, kEnvType);
    lua_pop(L, 2);
    if (!env)
        throw ScriptError("protobuf.c: the object has no environment");
    return *env;
}

std::string_view Bytes(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t size = 0;
        const char* data = lua_tolstring(L, index, &size);
        return {data, size};
    }
    if (lua_type(L, index) == LUA_TLIGHTUSERDATA || lua_type(L, index) == LUA_TUSERDATA) {
        if (lua_type(L, index + 1) != LUA_TNUMBER || lua_tonumber(L, index + 1) < 0)
            throw ScriptError("protobuf.c: expected a length after the pointer");
        const auto size = static_cast<size_t>(lua_tonumber(L, index + 1));
        const char* data = static_cast<const char*>(lua_touserdata(L, index));
        if (!data && size)
            throw ScriptError("protobuf.c: a null pointer with a length");
        return {data ? data : "", size};
    }
    throw ScriptError(std::string("protobuf.c: expected a string or a pointer and a length, got ") +
                      luaL_typename(L, index));
}

std::string_view NameView(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw ScriptError(std::string("protobuf.c: expected a name as argument ") +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    return {data, size};
}

std::string Name(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING)
        throw ScriptError(std::string("protobuf.c: expected a name as argument ") +
                          std::to_string(index) + ", got " + luaL_typename(L, index));
    return lua_tostring(L, index);
}

const PbType* MessageType(const Env& env, std::string_view name) {
    const PbType* type = env.schema.Find(name);
    return type && type->kind != PbType::Kind::Enum ? type : nullptr;
}

std::string Bare(const std::string& fullName) {
    return fullName.empty() || fullName[0] != '.' ? fullName : fullName.substr(1);
}

// The values of every declared field of a message, in wire order; false (with `error`)
// for bytes that are not such a message.
bool ReadFields(const PbType& type, std::string_view bytes, ReadMessage& out, std::string& error) {
    out.type = type.name;
    pbwire::Reader reader{bytes.data(), bytes.data() + bytes.size()};
    const auto fail = [&](const char* what) {
        error = "decode " + Bare(type.name) + " fail at offset " +
                std::to_string(reader.pos - bytes.data()) + ": " + what;
        return false;
    };
    while (!reader.done()) {
        uint32_t number = 0;
        WireType wire = pbwire::kVarint;
        if (!reader.ReadTag(number, wire))
            return fail("an invalid tag");
        const PbField* field = type.FieldByNumber(static_cast<int32_t>(number));
        const PbKind kind = field ? field->kind() : PbKind::None;
        if (!field || kind == PbKind::Group || (field->type && !field->type->loaded)) {
            if (!reader.Skip(number, wire))
                return fail("a value cut short");
            continue;
        }
        std::vector<Value>* values = nullptr;
        for (auto& [name, list] : out.fields)
            if (name == field->name)
                values = &list;
        if (!values) {
            out.fields.push_back({field->name, {}});
            values = &out.fields.back().second;
        }
        if (!field->repeated)
            values->clear();
        const auto readOne = [&](pbwire::Reader& r, WireType w) {
            Value value;
            uint32_t bits32 = 0;
            const char* data = nullptr;
            size_t size = 0;
            switch (w) {
                case pbwire::kVarint:
                    if (!r.ReadVarint(value.bits))
                        return false;
                    break;
                case pbwire::kFixed32:
                    if (!r.ReadFixed32(bits32))
                        return false;
                    value.bits = bits32;
                    break;
                case pbwire::kFixed64:
                    if (!r.ReadFixed64(value.bits))
                        return false;
                    break;
                case pbwire::kBytes:
                    if (!r.ReadBytes(data, size))
                        return false;
                    value.bytes = {data, size};
                    value.offset = static_cast<size_t>(data - bytes.data());
                    break;
                default:
                    return false;
            }
            values->push_back(std::move(value));
            return true;
        };
        const bool scalar =
            kind != PbKind::String && kind != PbKind::Bytes && kind != PbKind::Message;
        WireType expected = pbwire::kVarint;
        switch (kind) {
            case PbKind::Double:
            case PbKind::Fixed64:
            case PbKind::SFixed64:
                expected = pbwire::kFixed64;
                break;
            case PbKind::Float:
            case PbKind::Fixed32:
            case PbKind::SFixed32:
                expected = pbwire::kFixed32;
                break;
            default:
                expected = scalar ? pbwire::kVarint : pbwire::kBytes;
        }
        if (field->repeated && scalar && wire == pbwire::kBytes) {
            const char* data = nullptr;
            size_t size = 0;
            if (!reader.ReadBytes(data, size))
                return fail("a length past the end");
            pbwire::Reader packed{data, data + size};
            while (!packed.done())
                if (!readOne(packed, expected))
                    return fail("a packed value cut short");
            continue;
        }
        if (wire != expected)
            return fail("a field of the wrong wire type");
        if (!readOne(reader, wire))
            return fail("a value cut short");
    }
    return true;
}

// Pushes a value as _decode gives it to the target table.
void PushDecoded(lua_State* L, const Env& env, const PbField& field, const Value& value) {
    const uint64_t bits = value.bits;
    switch (field.kind()) {
        case PbKind::Int32:
        case PbKind::SFixed32:
            lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(bits)));
            break;
        case PbKind::SInt32:
            lua_pushnumber(L, pbwire::UnZigZag32(static_cast<uint32_t>(bits)));
            break;
        case PbKind::UInt32:
            lua_pushnumber(L, static_cast<uint32_t>(bits));
            break;
        case PbKind::Int64:
        case PbKind::SFixed64:
            lua_pushnumber(L, static_cast<double>(static_cast<int64_t>(bits)));
            break;
        case PbKind::SInt64:
            lua_pushnumber(L, static_cast<double>(pbwire::UnZigZag(bits)));
            break;
        case PbKind::UInt64:
            lua_pushnumber(L, static_cast<double>(bits));
            break;
        case PbKind::Fixed64: {
            char bytes[8];
            for (int i = 0; i < 8; ++i)
                bytes[i] = static_cast<char>(bits >> (8 * i));
            lua_pushlstring(L, bytes, 8);
            break;
        }
        case PbKind::Fixed32:
            lua_pushlightuserdata(
                L, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(bits))));
            break;
        case PbKind::Float:
            lua_pushnumber(L, pbwire::BitsFloat(static_cast<uint32_t>(bits)));
            break;
        case PbKind::Double:
            lua_pushnumber(L, pbwire::BitsDouble(bits));
            break;
        case PbKind::Bool:
            lua_pushboolean(L, bits != 0);
            break;
        case PbKind::Enum: {
            const PbEnumValue* named =
                field.type ? field.type->ValueByNumber(static_cast<int32_t>(bits)) : nullptr;
            if (named)
                lua_pushlstring(L, named->name.data(), named->name.size());
            else
                lua_pushnumber(L, static_cast<int32_t>(bits));
            break;
        }
        default:
            lua_pushlstring(L, value.bytes.data(), value.bytes.size());
    }
    (void)env;
}

// --- environment ----------------------------------------------------------------------

int EnvNew(lua_State* L) {
    NewBox<Env>(L, kEnvType, 0);
    return 1;
}

int GcNew(lua_State* L) {
    CheckBox<Env>(L, 1, kEnvType);
    NewBox<char>(L, kGcType, 1);
    return 1;
}

// Attaches an object to a collector: it lives at least as long.
int GcAdd(lua_State* L) {
    CheckBox<char>(L, 1, kGcType);
    lua_getfenv(L, 1);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    return 0;
}

int LastError(lua_State* L) {
    const Env& env = CheckBox<Env>(L, 1, kEnvType);
    lua_pushlstring(L, env.lastError.data(), env.lastError.size());
    return 1;
}

int Register(lua_State* L) {
    Env& env = CheckBox<Env>(L, 1, kEnvType);
    const std::string_view bytes = Bytes(L, 2);
    size_t position = 0;
    if (!env.schema.Load(bytes, position)) {
        env.lastError = "register fail: the bytes are not a FileDescriptorSet (byte " +
                        std::to_string(position) + ")";
        throw ScriptError("protobuf.c: " + env.lastError);
    }
    lua_pushnumber(L, 0);
    return 1;
}

int TypeCode(const PbField& field) {
    int code = 0;
    switch (field.kind()) {
        case PbKind::Int32:
        case PbKind::SInt32:
        case PbKind::SFixed32:
            code = 1;
            break;
        case PbKind::Float:
        case PbKind::Double:
            code = 2;
            break;
        case PbKind::Bool:
            code = 3;
            break;
        case PbKind::Enum:
            code = 4;
            break;
        case PbKind::String:
            code = 5;
            break;
        case PbKind::Message:
        case PbKind::Group:
            code = 6;
            break;
        case PbKind::Fixed64:
            code = 7;
            break;
        case PbKind::Fixed32:
            code = 8;
            break;
        case PbKind::Bytes:
            code = 9;
            break;
        case PbKind::Int64:
        case PbKind::SInt64:
        case PbKind::SFixed64:
            code = 10;
            break;
        default:
            code = 11;  // uint32, uint64
    }
    return field.repeated ? code + kRepeated : code;
}

int EnvType(lua_State* L) {
    const Env& env = CheckBox<Env>(L, 1, kEnvType);
    const PbType* type = env.schema.Find(Name(L, 2));
    if (lua_isnoneornil(L, 3)) {
        lua_pushboolean(L, type != nullptr);
        return 1;
    }
    const PbField* field = type ? type->FieldByName(Name(L, 3)) : nullptr;
    if (!field) {
        lua_pushnumber(L, 0);
        return 1;
    }
    lua_pushnumber(L, TypeCode(*field));
    if (!field->type)
        return 1;
    const std::string name = Bare(field->type->name);
    lua_pushlstring(L, name.data(), name.size());
    return 2;
}

int EnumId(lua_State* L) {
    const Env& env = CheckBox<Env>(L, 1, kEnvType);
    const PbType* type = env.schema.Find(Name(L, 2));
    const PbEnumValue* value =
        type && type->kind == PbType::Kind::Enum ? type->ValueByName(Name(L, 3)) : nullptr;
    if (!value)
        return 0;
    lua_pushnumber(L, value->number);
    return 1;
}

// --- decoding -------------------------------------------------------------------------

int Decode(lua_State* L) {
    Env& env = CheckBox<Env>(L, 1, kEnvType);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    luaL_checktype(L, 3, LUA_TTABLE);
    const std::string typeName = Name(L, 4);
    const std::string_view bytes = Bytes(L, 5);
    const PbType* type = MessageType(env, typeName);
    ReadMessage message;
    if (!type)
        env.lastError = "decode fail: type '" + typeName + "' does not exist";
    if (!type || !ReadFields(*type, bytes, message, env.lastError)) {
        lua_pushboolean(L, 0);
        lua_pushlstring(L, env.lastError.data(), env.lastError.size());
        return 2;
    }
    for (const auto& [name, values] : message.fields) {
        const PbField* field = type->FieldByName(name);
        lua_pushlstring(L, name.data(), name.size());
        if (field->repeated)
            lua_createtable(L, static_cast<int>(values.size()), 0);
        for (size_t i = 0; i < values.size(); ++i) {
            if (field->kind() == PbKind::Message) {
                // Sub-messages stay lazy: the callback gets their type and exact bytes.
                lua_pushvalue(L, 2);
                const std::string sub = Bare(field->type->name);
                lua_pushlstring(L, sub.data(), sub.size());
                lua_pushlstring(L, values[i].bytes.data(), values[i].bytes.size());
                if (lua_pcall(L, 2, 1, 0) != 0)
                    throw ScriptError(lua_isstring(L, -1) ? lua_tostring(L, -1)
                                                          : "error in the decode callback");
            } else {
                PushDecoded(L, env, *field, values[i]);
            }
            if (field->repeated)
                lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        if (!field->repeated && values.empty())
            lua_pushnil(L);
        lua_rawset(L, 3);
    }
    lua_pushboolean(L, 1);
    return 1;
}

// --- read messages --------------------------------------------------------------------

int ReadNew(lua_State* L) {
    Env& env = CheckBox<Env>(L, 1, kEnvType);
    const std::string typeName = Name(L, 2);
    const std::string_view bytes = Bytes(L, 3);
    const PbType* type = MessageType(env, typeName);
    if (!type) {
        env.lastError = "type '" + typeName + "' does not exist";
        return 0;
    }
    ReadMessage message;
    message.source = std::make_unique<std::string>(bytes);
    if (!ReadFields(*type, *message.source, message, env.lastError))
        return 0;
    NewBox<ReadMessage>(L, kReadType, 1) = std::move(message);
    return 1;
}

// The field a read or write message call names, looked up now.
const PbField* FieldOf(const Env& env, const std::string& typeName, lua_State* L, int index) {
    const PbType* type = env.schema.Find(typeName);
    return type ? type->FieldByName(Name(L, index)) : nullptr;
}

// The value a field has when the message leaves it out.
Value DefaultValue(const PbField& field) {
    Value value;
    if (field.kind() == PbKind::Enum && field.type) {
        const PbEnumValue* named = field.hasDefault ? field.type->ValueByName(field.defaultText)
                                   : field.type->values.empty() ? nullptr
                                                                : &field.type->values[0];
        value.bits = named ? static_cast<uint64_t>(static_cast<int64_t>(named->number)) : 0;
        return value;
    }
    if (!field.hasDefault)
        return value;
    switch (field.kind()) {
        case PbKind::String:
        case PbKind::Bytes:
            value.bytes = field.defaultText;
            break;
        case PbKind::Bool:
            value.bits = field.defaultText == "true";
            break;
        case PbKind::Float:
            value.bits = pbwire::FloatBits(std::strtof(field.defaultText.c_str(), nullptr));
            break;
        case PbKind::Double:
            value.bits = pbwire::DoubleBits(std::strtod(field.defaultText.c_str(), nullptr));
            break;
        default: {
            uint64_t magnitude = 0;
            bool negative = false;
            if (PbParseInteger(field.defaultText, magnitude, negative))
                value.bits = negative ? 0 - magnitude : magnitude;
            if (field.kind() == PbKind::SInt32)
                value.bits = pbwire::ZigZag32(static_cast<int32_t>(value.bits));
            else if (field.kind() == PbKind::SInt64)
                value.bits = pbwire::ZigZag(static_cast<int64_t>(value.bits));
        }
    }
    return value;
}

// The i-th value of a field (0 for a singular field), its default, or nullptr.
const PbField* ReadValue(lua_State* L, Value& out) {
    ReadMessage& message = CheckBox<ReadMessage>(L, 1, kReadType);
    const Env& env = EnvOf(L, 1);
    const PbField* field = FieldOf(env, message.type, L, 2);
    if (!field)
        return nullptr;
    const auto index = static_cast<size_t>(luaL_optnumber(L, 3, 0));
    const std::vector<Value>* values = message.Find(field->name);
    if (values && index < values->size()) {
        out = (*values)[index];
        return field;
    }
    if (field->repeated)
        return nullptr;
    out = DefaultValue(*field);
    return field;
}

// A number of an integer field as the wire holds it.
double IntegerValue(const PbField& field, const Value& value) {
    switch (field.kind()) {
        case PbKind::Int32:
        case PbKind::SFixed32:
        case PbKind::Enum:
            return static_cast<int32_t>(static_cast<uint32_t>(value.bits));
        case PbKind::SInt32:
            return pbwire::UnZigZag32(static_cast<uint32_t>(value.bits));
        case PbKind::UInt32:
        case PbKind::Fixed32:
            return static_cast<uint32_t>(value.bits);
        case PbKind::SInt64:
            return static_cast<double>(pbwire::UnZigZag(value.bits));
        case PbKind::UInt64:
        case PbKind::Fixed64:
            return static_cast<double>(value.bits);
        case PbKind::Bool:
            return value.bits != 0;
        default:
            return static_cast<double>(static_cast<int64_t>(value.bits));
    }
}

int ReadInteger(lua_State* L) {
    Value value;
    const PbField* field = ReadValue(L, value);
    if (!field)
        return 0;
    lua_pushnumber(L, IntegerValue(*field, value));
    return 1;
}

int ReadReal(lua_State* L) {
    Value value;
    const PbField* field = ReadValue(L, value);
    if (!field)
        return 0;
    lua_pushnumber(L, field->kind() == PbKind::Float
                          ? pbwire::BitsFloat(static_cast<uint32_t>(value.bits))
                      : field->kind() == PbKind::Double ? pbwire::BitsDouble(value.bits)
                                                        : IntegerValue(*field, value));
    return 1;
}

int ReadString(lua_State* L) {
    Value value;
    const PbField* field = ReadValue(L, value);
    if (!field)
        return 0;
    if (field->kind() == PbKind::Enum) {
        PushDecoded(L, EnvOf(L, 1), *field, value);
        return 1;
    }
    lua_pushlstring(L, value.bytes.data(), value.bytes.size());
    return 1;
}

int ReadSubMessage(lua_State* L) {
    Value value;
    const PbField* field = ReadValue(L, value);
    if (!field || field->kind() != PbKind::Message || !field->type)
        return 0;
    Env& env = EnvOf(L, 1);
    ReadMessage message;
    message.source = std::make_unique<std::string>(value.bytes);
    if (!ReadFields(*field->type, *message.source, message, env.lastError))
        return 0;
    lua_getfenv(L, 1);
    lua_rawgeti(L, -1, 1);
    NewBox<ReadMessage>(L, kReadType, -1) = std::move(message);
    return 1;
}

int ReadSize(lua_State* L) {
    const ReadMessage& message = CheckBox<ReadMessage>(L, 1, kReadType);
    const std::vector<Value>* values = message.Find(Name(L, 2));
    lua_pushnumber(L, values ? static_cast<double>(values->size()) : 0);
    return 1;
}

// --- write messages -------------------------------------------------------------------

int WriteNew(lua_State* L) {
    const Env& env = CheckBox<Env>(L, 1, kEnvType);
    const std::string typeName = Name(L, 2);
    const PbType* type = MessageType(env, typeName);
    if (!type)
        throw ScriptError("protobuf.c: type '" + typeName + "' does not exist");
    WriteMessage& message = NewBox<WriteMessage>(L, kWriteType, 1);
    message.env = &CheckBox<Env>(L, 1, kEnvType);
    message.type = type->name;
    return 1;
}

int WriteDelete(lua_State* L) {
    WriteMessage& message = CheckBox<WriteMessage>(L, 1, kWriteType);
    message.values.clear();
    message.buffer.clear();
    return 0;
}

// Adds a value for a field (replacing a singular field's earlier one).
void Put(WriteMessage& message, const PbField& field, WriteValue value) {
    value.number = field.number;
    if (!field.repeated)
        for (WriteValue& earlier : message.values)
            if (earlier.number == field.number) {
                earlier = std::move(value);
                return;
            }
    message.values.push_back(std::move(value));
}

const PbType* TypeOf(WriteMessage& message) {
    const PbSchema& schema = message.env->schema;
    if (message.generation != schema.generation() || !message.cached) {
        message.cached = schema.Find(message.type);
        message.generation = schema.generation();
    }
    return message.cached;
}

const PbField& WriteField(lua_State* L, WriteMessage& message) {
    const PbType* type = TypeOf(message);
    const PbField* field = type ? type->FieldByName(NameView(L, 2)) : nullptr;
    if (!field)
        throw ScriptError("protobuf.c: " + Bare(message.type) + " has no field '" + Name(L, 2) +
                          "'");
    return *field;
}

int WriteInteger(lua_State* L) {
    WriteMessage& message = CheckBox<WriteMessage>(L, 1, kWriteType);
    const PbField& field = WriteField(L, message);
    WriteValue value;
    if (lua_type(L, 3) == LUA_TSTRING && lua_objlen(L, 3) == 8) {
        // A 64-bit value as its eight little-endian bytes.
        const char* bytes = lua_tostring(L, 3);
        for (int i = 0; i < 8; ++i)
            value.value.bits |= uint64_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
    } else if (lua_type(L, 3) == LUA_TLIGHTUSERDATA) {
        value.value.bits = reinterpret_cast<uintptr_t>(lua_touserdata(L, 3)) & 0xffffffffu;
    } else {
        const double number = luaL_checknumber(L, 3);
        value.value.bits = number < 0 ? static_cast<uint64_t>(static_cast<int64_t>(number))
                                      : static_cast<uint64_t>(number);
    }
    Put(message, field, std::move(value));
    return 0;
}

int WriteReal(lua_State* L) {
    WriteMessage& message = CheckBox<WriteMessage>(L, 1, kWriteType);
    const PbField& field = WriteField(L, message);
    WriteValue value;
    value.value.bits = pbwire::DoubleBits(luaL_checknumber(L, 3));
    Put(message, field, std::move(value));
    return 0;
}

int WriteString(lua_State* L) {
    WriteMessage& message = CheckBox<WriteMessage>(L, 1, kWriteType);
    const PbField& field = WriteField(L, message);
    size_t size = 0;
    const char* data = luaL_checklstring(L, 3, &size);
    WriteValue value;
    if (field.kind() == PbKind::Enum) {
        const PbEnumValue* named = field.type ? field.type->ValueByName({data, size}) : nullptr;
        if (!named)
            throw ScriptError("protobuf.c: '" + std::string(data, size) + "' is not a value of " +
                              (field.type ? Bare(field.type->name) : std::string("the enum")));
        value.value.bits = static_cast<uint64_t>(static_cast<int64_t>(named->number));
    } else {
        value.value.bytes.assign(data, size);
    }
    Put(message, field, std::move(value));
    return 0;
}

int WriteSubMessage(lua_State* L) {
    WriteMessage& message = CheckBox<WriteMessage>(L, 1, kWriteType);
    const PbField& field = WriteField(L, message);
    if (field.kind() != PbKind::Message || !field.type)
        throw ScriptError("protobuf.c: field '" + field.name + "' is not a message");
    const std::string childType = field.type->name;
    lua_getfenv(L, 1);
    const int anchors = lua_gettop(L);
    lua_rawgeti(L, anchors, 1);
    WriteMessage& child = NewBox<WriteMessage>(L, kWriteType, -1);
    child.env = message.env;
    child.type = childType;
    // The parent's environment keeps the child alive.
    lua_pushvalue(L, -1);
    lua_rawseti(L, anchors, static_cast<int>(lua_objlen(L, anchors)) + 1);
    WriteValue value;
    value.child = &child;
    Put(message, field, std::move(value));
    return 1;
}

void AppendValue(std::string& out, const PbField& field, const WriteValue& value, int depth);

void Serialize(WriteMessage& message, std::string& out, int depth) {
    if (depth > 100)
        throw ScriptError("protobuf.c: messages nested deeper than 100");
    const PbType* type = TypeOf(message);
    if (!type)
        throw ScriptError("protobuf.c: type '" + Bare(message.type) + "' does not exist");
    // Values in field-number order, each field's in the order they were set.
    std::vector<const WriteValue*> sorted;
    sorted.reserve(message.values.size());
    for (const WriteValue& value : message.values)
        sorted.push_back(&value);
    std::stable_sort(sorted.begin(), sorted.end(), [](const WriteValue* a, const WriteValue* b) {
        return a->number < b->number;
    });
    size_t next = 0;
    for (const auto& field : type->fields) {
        while (next < sorted.size() && sorted[next]->number < field->number)
            ++next;
        const size_t first = next;
        while (next < sorted.size() && sorted[next]->number == field->number)
            ++next;
        if (first == next)
            continue;
        const auto number = static_cast<uint32_t>(field->number);
        if (field->packed()) {
            pbwire::AppendTag(out, number, pbwire::kBytes);
            const size_t body = pbwire::BeginLength(out);
            for (size_t i = first; i < next; ++i)
                AppendValue(out, *field, *sorted[i], depth);
            pbwire::EndLength(out, body);
            continue;
        }
        const PbKind kind = field->kind();
        WireType wire = pbwire::kVarint;
        if (kind == PbKind::String || kind == PbKind::Bytes || kind == PbKind::Message)
            wire = pbwire::kBytes;
        else if (kind == PbKind::Double || kind == PbKind::Fixed64 || kind == PbKind::SFixed64)
            wire = pbwire::kFixed64;
        else if (kind == PbKind::Float || kind == PbKind::Fixed32 || kind == PbKind::SFixed32)
            wire = pbwire::kFixed32;
        for (size_t i = first; i < next; ++i) {
            const WriteValue* value = sorted[i];
            pbwire::AppendTag(out, number, wire);
            if (kind == PbKind::Message) {
                const size_t body = pbwire::BeginLength(out);
                if (value->child)
                    Serialize(*value->child, out, depth + 1);
                else
                    out += value->value.bytes;
                pbwire::EndLength(out, body);
            } else {
                AppendValue(out, *field, *value, depth);
            }
        }
    }
}

void AppendValue(std::string& out, const PbField& field, const WriteValue& value, int) {
    const uint64_t bits = value.value.bits;
    switch (field.kind()) {
        case PbKind::String:
        case PbKind::Bytes:
            pbwire::AppendBytes(out, value.value.bytes.data(), value.value.bytes.size());
            break;
        case PbKind::Double:
            pbwire::AppendFixed64(out, bits);
            break;
        case PbKind::Float:
            pbwire::AppendFixed32(out,
                                  pbwire::FloatBits(static_cast<float>(pbwire::BitsDouble(bits))));
            break;
        case PbKind::Fixed64:
        case PbKind::SFixed64:
            pbwire::AppendFixed64(out, bits);
            break;
        case PbKind::Fixed32:
        case PbKind::SFixed32:
            pbwire::AppendFixed32(out, static_cast<uint32_t>(bits));
            break;
        case PbKind::SInt32:
            pbwire::AppendVarint(out, pbwire::ZigZag32(static_cast<int32_t>(bits)));
            break;
        case PbKind::SInt64:
            pbwire::AppendVarint(out, pbwire::ZigZag(static_cast<int64_t>(bits)));
            break;
        case PbKind::UInt32:
            pbwire::AppendVarint(out, static_cast<uint32_t>(bits));
            break;
        case PbKind::Int32:
        case PbKind::Enum:
            // Negative values are sign-extended: ten bytes on the wire.
            pbwire::AppendVarint(
                out, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits))));
            break;
        case PbKind::Bool:
            pbwire::AppendVarint(out, bits != 0);
            break;
        default:
            pbwire::AppendVarint(out, bits);
    }
}

const std::string& Buffer(lua_State* L) {
    WriteMessage& message = CheckBox<WriteMessage>(L, 1, kWriteType);
    std::string bytes;
    Serialize(message, bytes, 0);
    message.buffer = std::move(bytes);
    return message.buffer;
}

int WriteBuffer(lua_State* L) {
    const std::string& bytes = Buffer(L);
    // Valid until the writer changes or is collected; callers copy it at once.
    lua_pushlightuserdata(L, const_cast<char*>(bytes.data()));
    lua_pushnumber(L, static_cast<double>(bytes.size()));
    return 2;
}

int WriteBufferString(lua_State* L) {
    const std::string& bytes = Buffer(L);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

// --- patterns -------------------------------------------------------------------------

// format: "name %s id %d ...": field names, each followed by a value format.
int PatternNew(lua_State* L) {
    Env& env = CheckBox<Env>(L, 1, kEnvType);
    const std::string typeName = Name(L, 2);
    const std::string format = Name(L, 3);
    const PbType* type = MessageType(env, typeName);
    if (!type)
        throw ScriptError("protobuf.c: pattern of an unknown type '" + typeName + "'");
    Pattern pattern;
    pattern.type = type->name;
    size_t pos = 0;
    while (true) {
        pos = format.find_first_not_of(' ', pos);
        if (pos == std::string::npos)
            break;
        const size_t end = format.find(' ', pos);
        std::string token =
            format.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end;
        if (token.front() == '%')
            continue;  // the value format: the field's own type decides
        if (!type->FieldByName(token))
            throw ScriptError("protobuf.c: pattern field '" + token + "' is not in " + typeName);
        pattern.fields.push_back(token);
        if (pos == std::string::npos)
            break;
    }
    NewBox<Pattern>(L, kPatternType, 1) = std::move(pattern);
    return 1;
}

int PatternSize(lua_State* L) {
    // The size of the C structure a format describes: what the wrapper hands back.
    const std::string format = Name(L, 1);
    double size = 0;
    for (const char c : format)
        size += c == ' '                             ? 0
                : (c == 'i' || c == 'b' || c == 'e') ? 4
                : (c == 's' || c == 'm')             ? 16
                                                     : 8;
    lua_pushnumber(L, size);
    return 1;
}

int PatternPack(lua_State* L) {
    const Pattern& pattern = CheckBox<Pattern>(L, 1, kPatternType);
    Env& env = EnvOf(L, 1);
    const PbType* type = env.schema.Find(pattern.type);
    if (!type)
        throw ScriptError("protobuf.c: the pattern's type is gone");
    WriteMessage message;
    message.env = &env;
    message.type = pattern.type;
    for (size_t i = 0; i < pattern.fields.size(); ++i) {
        const int arg = 4 + static_cast<int>(i);
        const PbField& field = *type->FieldByName(pattern.fields[i]);
        const auto add = [&](int index) {
            WriteValue value;
            const PbKind kind = field.kind();
            if (kind == PbKind::String || kind == PbKind::Bytes || kind == PbKind::Message) {
                // A message field takes the bytes of an encoded message.
                size_t size = 0;
                const char* data = luaL_checklstring(L, index, &size);
                value.value.bytes.assign(data, size);
            } else if (kind == PbKind::Float || kind == PbKind::Double) {
                value.value.bits = pbwire::DoubleBits(luaL_checknumber(L, index));
            } else if (kind == PbKind::Bool) {
                value.value.bits = lua_toboolean(L, index) ? 1 : 0;
            } else {
                const double number = luaL_checknumber(L, index);
                value.value.bits = number < 0 ? static_cast<uint64_t>(static_cast<int64_t>(number))
                                              : static_cast<uint64_t>(number);
            }
            Put(message, field, std::move(value));
        };
        if (field.repeated) {
            luaL_checktype(L, arg, LUA_TTABLE);
            for (int j = 1; j <= static_cast<int>(lua_objlen(L, arg)); ++j) {
                lua_rawgeti(L, arg, j);
                add(lua_gettop(L));
                lua_pop(L, 1);
            }
        } else if (!lua_isnoneornil(L, arg)) {
            add(arg);
        }
    }
    std::string bytes;
    Serialize(message, bytes, 0);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

int PatternUnpack(lua_State* L) {
    const Pattern& pattern = CheckBox<Pattern>(L, 1, kPatternType);
    Env& env = EnvOf(L, 1);
    const std::string_view bytes = Bytes(L, 4);
    const PbType* type = env.schema.Find(pattern.type);
    ReadMessage message;
    if (!type || !ReadFields(*type, bytes, message, env.lastError))
        return 0;
    if (!lua_checkstack(L, static_cast<int>(pattern.fields.size()) + 4))
        return 0;
    for (const std::string& name : pattern.fields) {
        const PbField& field = *type->FieldByName(name);
        const std::vector<Value>* values = message.Find(name);
        const auto push = [&](const Value& value) {
            if (field.kind() == PbKind::Message && field.repeated) {
                // A repeated message is a list of {pointer, length} into the given bytes.
                lua_createtable(L, 2, 0);
                lua_pushlightuserdata(L, const_cast<char*>(bytes.data() + value.offset));
                lua_rawseti(L, -2, 1);
                lua_pushnumber(L, static_cast<double>(value.bytes.size()));
                lua_rawseti(L, -2, 2);
            } else if (field.kind() == PbKind::Float) {
                lua_pushnumber(L, pbwire::BitsFloat(static_cast<uint32_t>(value.bits)));
            } else if (field.kind() == PbKind::Double) {
                lua_pushnumber(L, pbwire::BitsDouble(value.bits));
            } else if (field.kind() == PbKind::Bool) {
                lua_pushboolean(L, value.bits != 0);
            } else if (field.kind() == PbKind::String || field.kind() == PbKind::Bytes ||
                       field.kind() == PbKind::Message) {
                lua_pushlstring(L, value.bytes.data(), value.bytes.size());
            } else {
                lua_pushnumber(L, IntegerValue(field, value));
            }
        };
        if (field.repeated) {
            lua_newtable(L);
            for (size_t i = 0; values && i < values->size(); ++i) {
                push((*values)[i]);
                lua_rawseti(L, -2, static_cast<int>(i + 1));
            }
        } else {
            push(values && !values->empty() ? values->back() : DefaultValue(field));
        }
    }
    return static_cast<int>(pattern.fields.size());
}

}  // namespace

}  // namespace script

extern "C" int luaopen_protobuf_c(lua_State* L) {
    using namespace script;
    static const luaL_Reg functions[] = {{"_env_new", PbGuarded<EnvNew>},
                                         {"_gc", PbGuarded<GcNew>},
                                         {"_add_rmessage", PbGuarded<GcAdd>},
                                         {"_add_pattern", PbGuarded<GcAdd>},
                                         {"_last_error", PbGuarded<LastError>},
                                         {"_env_register", PbGuarded<Register>},
                                         {"_env_type", PbGuarded<EnvType>},
                                         {"_env_enum_id", PbGuarded<EnumId>},
                                         {"_decode", PbGuarded<Decode>},
                                         {"_rmessage_new", PbGuarded<ReadNew>},
                                         {"_rmessage_integer", PbGuarded<ReadInteger>},
                                         {"_rmessage_int32", PbGuarded<ReadInteger>},
                                         {"_rmessage_int64", PbGuarded<ReadInteger>},
                                         {"_rmessage_int52", PbGuarded<ReadInteger>},
                                         {"_rmessage_uint52", PbGuarded<ReadInteger>},
                                         {"_rmessage_real", PbGuarded<ReadReal>},
                                         {"_rmessage_string", PbGuarded<ReadString>},
                                         {"_rmessage_message", PbGuarded<ReadSubMessage>},
                                         {"_rmessage_size", PbGuarded<ReadSize>},
                                         {"_wmessage_new", PbGuarded<WriteNew>},
                                         {"_wmessage_delete", PbGuarded<WriteDelete>},
                                         {"_wmessage_integer", PbGuarded<WriteInteger>},
                                         {"_wmessage_int32", PbGuarded<WriteInteger>},
                                         {"_wmessage_int64", PbGuarded<WriteInteger>},
                                         {"_wmessage_int52", PbGuarded<WriteInteger>},
                                         {"_wmessage_uint52", PbGuarded<WriteInteger>},
                                         {"_wmessage_real", PbGuarded<WriteReal>},
                                         {"_wmessage_string", PbGuarded<WriteString>},
                                         {"_wmessage_message", PbGuarded<WriteSubMessage>},
                                         {"_wmessage_buffer", PbGuarded<WriteBuffer>},
                                         {"_wmessage_buffer_string", PbGuarded<WriteBufferString>},
                                         {"_pattern_new", PbGuarded<PatternNew>},
                                         {"_pattern_size", PbGuarded<PatternSize>},
                                         {"_pattern_pack", PbGuarded<PatternPack>},
                                         {"_pattern_unpack", PbGuarded<PatternUnpack>},
                                         {nullptr, nullptr}};
    // The objects' metatables, in the order of kTypes.
    const lua_CFunction collectors[] = {Collect<Env>, Collect<char>, Collect<ReadMessage>,
                                        Collect<WriteMessage>, Collect<Pattern>};
    const int first = lua_gettop(L) + 1;
    for (const lua_CFunction collect : collectors) {
        lua_createtable(L, 0, 2);
        lua_pushcfunction(L, collect);
        lua_setfield(L, -2, "__gc");
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_newtable(L);
    for (const luaL_Reg* function = functions; function->name; ++function) {
        for (int i = 0; i < 5; ++i)
            lua_pushvalue(L, first + i);
        lua_pushcclosure(L, function->func, 5);
        lua_setfield(L, -2, function->name);
    }
    lua_replace(L, first);
    lua_settop(L, first);
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, "protobuf.c");
    lua_pop(L, 1);
    return 1;
}
