#include "platform/script/PbCodec.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/common.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/script/Errors.h"

namespace script {

namespace pb = google::protobuf;
using CppType = pb::FieldDescriptor::CppType;

namespace {

// The parser accepts messages nested this deep; a deeper (or self-referring) table is
// refused rather than followed until the C stack runs out.
constexpr int kMaxDepth = 100;
// Integers up to 2^53 in magnitude have an exact double.
constexpr int64_t kExactLimit = int64_t{1} << 53;

[[noreturn]] void Fail(const pb::FieldDescriptor& field, const std::string& what) {
    throw ScriptError("field '" + field.name() + "' of " + field.containing_type()->full_name() +
                      ": " + what);
}

std::string Got(lua_State* L, int index) {
    return std::string(", got ") + luaL_typename(L, index);
}

void EnsureStack(lua_State* L, int slots) {
    if (!lua_checkstack(L, slots))
        throw ScriptError("message nested too deep for the Lua stack");
}

// --- Lua value -> field value -------------------------------------------------------

// 64-bit fields also take decimal strings (what decode gives beyond 2^53).
template <typename Int>
Int ToInteger(lua_State* L, int index, const pb::FieldDescriptor& field) {
    constexpr bool wide = sizeof(Int) == 8;
    if (wide && lua_type(L, index) == LUA_TSTRING) {
        size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        Int value{};
        const auto [end, error] = std::from_chars(text, text + size, value);
        if (error != std::errc() || end != text + size || size == 0)
            Fail(field, "'" + std::string(text, size) + "' is not a decimal integer in range");
        return value;
    }
    if (lua_type(L, index) != LUA_TNUMBER)
        Fail(field,
             std::string(wide ? "expected an integer or a decimal string" : "expected an integer") +
                 Got(L, index));
    const double number = lua_tonumber(L, index);
    // The bounds are powers of two, so they are exact doubles; the upper one is exclusive.
    const double lowest = std::is_signed_v<Int> ? -std::ldexp(1.0, sizeof(Int) * 8 - 1) : 0.0;
    const double limit = std::ldexp(1.0, sizeof(Int) * 8 - (std::is_signed_v<Int> ? 1 : 0));
    if (!(number >= lowest && number < limit) || number != std::floor(number))
        Fail(field, "expected an integer in range, got " + std::to_string(number));
    return static_cast<Int>(number);
}

double ToNumber(lua_State* L, int index, const pb::FieldDescriptor& field) {
    if (lua_type(L, index) != LUA_TNUMBER)
        Fail(field, "expected a number" + Got(L, index));
    return lua_tonumber(L, index);
}

std::string ToBytes(lua_State* L, int index, const pb::FieldDescriptor& field) {
    if (lua_type(L, index) != LUA_TSTRING)
        Fail(field, "expected a string" + Got(L, index));
    size_t size = 0;
    const char* data = lua_tolstring(L, index, &size);
    std::string value(data, size);
    // proto3 strings must be UTF-8 (the parser refuses them otherwise).
    if (field.type() == pb::FieldDescriptor::TYPE_STRING &&
        field.file()->syntax() == pb::FileDescriptor::SYNTAX_PROTO3 &&
        (size > INT_MAX || !pb::internal::IsStructurallyValidUTF8(data, static_cast<int>(size))))
        Fail(field, "the string is not valid UTF-8");
    return value;
}

int ToEnum(lua_State* L, int index, const pb::FieldDescriptor& field) {
    const pb::EnumDescriptor& type = *field.enum_type();
    if (lua_type(L, index) == LUA_TSTRING) {
        const char* name = lua_tostring(L, index);
        const pb::EnumValueDescriptor* value = type.FindValueByName(name);
        if (!value)
            Fail(field, std::string("'") + name + "' is not a value of " + type.full_name());
        return value->number();
    }
    if (lua_type(L, index) != LUA_TNUMBER)
        Fail(field, "expected an enum name or number" + Got(L, index));
    const int number = ToInteger<int32_t>(L, index, field);
    // Closed (proto2) enums hold only their declared values.
    if (type.file()->syntax() != pb::FileDescriptor::SYNTAX_PROTO3 &&
        !type.FindValueByNumber(number))
        Fail(field, std::to_string(number) + " is not a value of " + type.full_name());
    return number;
}

void Fill(lua_State* L, int index, pb::Message& message, int depth);

// Sets (or, for a repeated field, adds) the value at `index` to `field` of `message`.
void Assign(lua_State* L, int index, pb::Message& message, const pb::FieldDescriptor& field,
            int depth) {
    const pb::Reflection& r = *message.GetReflection();
    const bool add = field.is_repeated();
    switch (field.cpp_type()) {
        case CppType::CPPTYPE_INT32: {
            const auto v = ToInteger<int32_t>(L, index, field);
            add ? r.AddInt32(&message, &field, v) : r.SetInt32(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_UINT32: {
            const auto v = ToInteger<uint32_t>(L, index, field);
            add ? r.AddUInt32(&message, &field, v) : r.SetUInt32(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_INT64: {
            const auto v = ToInteger<int64_t>(L, index, field);
            add ? r.AddInt64(&message, &field, v) : r.SetInt64(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_UINT64: {
            const auto v = ToInteger<uint64_t>(L, index, field);
            add ? r.AddUInt64(&message, &field, v) : r.SetUInt64(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_DOUBLE: {
            const double v = ToNumber(L, index, field);
            add ? r.AddDouble(&message, &field, v) : r.SetDouble(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_FLOAT: {
            const auto v = static_cast<float>(ToNumber(L, index, field));
            add ? r.AddFloat(&message, &field, v) : r.SetFloat(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_BOOL: {
            if (lua_type(L, index) != LUA_TBOOLEAN)
                Fail(field, "expected a boolean" + Got(L, index));
            const bool v = lua_toboolean(L, index);
            add ? r.AddBool(&message, &field, v) : r.SetBool(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_ENUM: {
            const int v = ToEnum(L, index, field);
            add ? r.AddEnumValue(&message, &field, v) : r.SetEnumValue(&message, &field, v);
            break;
        }
        case CppType::CPPTYPE_STRING: {
            std::string v = ToBytes(L, index, field);
            add ? r.AddString(&message, &field, std::move(v))
                : r.SetString(&message, &field, std::move(v));
            break;
        }
        case CppType::CPPTYPE_MESSAGE: {
            if (lua_type(L, index) != LUA_TTABLE)
                Fail(field, "expected a table" + Got(L, index));
            if (depth >= kMaxDepth)
                Fail(field, "messages nested deeper than " + std::to_string(kMaxDepth));
            pb::Message* child =
                add ? r.AddMessage(&message, &field) : r.MutableMessage(&message, &field);
            Fill(L, index, *child, depth + 1);
            break;
        }
    }
}

void FillRepeated(lua_State* L, int index, pb::Message& message, const pb::FieldDescriptor& field,
                  int depth) {
    if (lua_type(L, index) != LUA_TTABLE)
        Fail(field, "expected a sequence table" + Got(L, index));
    const int count = static_cast<int>(lua_objlen(L, index));
    for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, index, i);
        Assign(L, lua_gettop(L), message, field, depth);
        lua_pop(L, 1);
    }
}

void FillMap(lua_State* L, int index, pb::Message& message, const pb::FieldDescriptor& field,
             int depth) {
    if (lua_type(L, index) != LUA_TTABLE)
        Fail(field, "expected a table" + Got(L, index));
    const pb::Descriptor& entryType = *field.message_type();
    lua_pushnil(L);
    while (lua_next(L, index)) {
        const int value = lua_gettop(L);
        pb::Message* entry = message.GetReflection()->AddMessage(&message, &field);
        // The key is copied before conversion: converting a number key in place would
        // break the traversal.
        lua_pushvalue(L, value - 1);
        Assign(L, value + 1, *entry, *entryType.map_key(), depth);
        lua_pop(L, 1);
        Assign(L, value, *entry, *entryType.map_value(), depth);
        lua_pop(L, 1);
    }
}

void Fill(lua_State* L, int index, pb::Message& message, int depth) {
    EnsureStack(L, 8);
    const pb::Descriptor& type = *message.GetDescriptor();
    const pb::Reflection& reflection = *message.GetReflection();
    lua_pushnil(L);
    while (lua_next(L, index)) {
        const int value = lua_gettop(L);
        if (lua_type(L, value - 1) != LUA_TSTRING)
            throw ScriptError(std::string("a field name of ") + type.full_name() + " is a " +
                              luaL_typename(L, value - 1) + ", not a string");
        const char* name = lua_tostring(L, value - 1);
        const pb::FieldDescriptor* field = type.FindFieldByName(name);
        if (!field)
            throw ScriptError(std::string("unknown field '") + name + "' of " + type.full_name());
        if (const pb::OneofDescriptor* oneof = field->real_containing_oneof();
            oneof && reflection.HasOneof(message, oneof))
            Fail(*field, "another member of oneof '" + oneof->name() + "' (" +
                             reflection.GetOneofFieldDescriptor(message, oneof)->name() +
                             ") is set too");
        if (field->is_map())
            FillMap(L, value, message, *field, depth);
        else if (field->is_repeated())
            FillRepeated(L, value, message, *field, depth);
        else
            Assign(L, value, message, *field, depth);
        lua_pop(L, 1);
    }
}

// --- field value -> Lua value -------------------------------------------------------

template <typename Int>
void PushInteger64(lua_State* L, Int value) {
    // Compared as integers: the double of 2^53 + 1 already rounds to 2^53.
    const bool exact =
        value <= Int{kExactLimit} && (std::is_unsigned_v<Int> || value >= -Int{kExactLimit});
    if (exact) {
        lua_pushnumber(L, static_cast<double>(value));
        return;
    }
    const std::string text = std::to_string(value);
    lua_pushlstring(L, text.data(), text.size());
}

void PushTable(lua_State* L, const pb::Message& message);

// Pushes the value of `field` (element `i` of a repeated field).
void PushValue(lua_State* L, const pb::Message& message, const pb::FieldDescriptor& field, int i) {
    const pb::Reflection& r = *message.GetReflection();
    const bool rep = field.is_repeated();
    switch (field.cpp_type()) {
        case CppType::CPPTYPE_INT32:
            lua_pushnumber(
                L, rep ? r.GetRepeatedInt32(message, &field, i) : r.GetInt32(message, &field));
            break;
        case CppType::CPPTYPE_UINT32:
            lua_pushnumber(
                L, rep ? r.GetRepeatedUInt32(message, &field, i) : r.GetUInt32(message, &field));
            break;
        case CppType::CPPTYPE_INT64:
            PushInteger64(
                L, rep ? r.GetRepeatedInt64(message, &field, i) : r.GetInt64(message, &field));
            break;
        case CppType::CPPTYPE_UINT64:
            PushInteger64(
                L, rep ? r.GetRepeatedUInt64(message, &field, i) : r.GetUInt64(message, &field));
            break;
        case CppType::CPPTYPE_DOUBLE:
            lua_pushnumber(
                L, rep ? r.GetRepeatedDouble(message, &field, i) : r.GetDouble(message, &field));
            break;
        case CppType::CPPTYPE_FLOAT:
            lua_pushnumber(
                L, rep ? r.GetRepeatedFloat(message, &field, i) : r.GetFloat(message, &field));
            break;
        case CppType::CPPTYPE_BOOL:
            lua_pushboolean(
                L, rep ? r.GetRepeatedBool(message, &field, i) : r.GetBool(message, &field));
            break;
        case CppType::CPPTYPE_ENUM: {
            const int number =
                rep ? r.GetRepeatedEnumValue(message, &field, i) : r.GetEnumValue(message, &field);
            // A number an open enum does not declare stays a number.
            if (const pb::EnumValueDescriptor* value = field.enum_type()->FindValueByNumber(number))
                lua_pushlstring(L, value->name().data(), value->name().size());
            else
                lua_pushnumber(L, number);
            break;
        }
        case CppType::CPPTYPE_STRING: {
            std::string scratch;
            const std::string& text =
                rep ? r.GetRepeatedStringReference(message, &field, i, &scratch)
                    : r.GetStringReference(message, &field, &scratch);
            lua_pushlstring(L, text.data(), text.size());
            break;
        }
        case CppType::CPPTYPE_MESSAGE:
            PushTable(
                L, rep ? r.GetRepeatedMessage(message, &field, i) : r.GetMessage(message, &field));
            break;
    }
}

void PushField(lua_State* L, const pb::Message& message, const pb::FieldDescriptor& field) {
    if (!field.is_repeated()) {
        PushValue(L, message, field, -1);
        return;
    }
    const pb::Reflection& reflection = *message.GetReflection();
    const int count = reflection.FieldSize(message, &field);
    if (field.is_map()) {
        const pb::Descriptor& entryType = *field.message_type();
        lua_createtable(L, 0, count);
        for (int i = 0; i < count; ++i) {
            const pb::Message& entry = reflection.GetRepeatedMessage(message, &field, i);
            PushValue(L, entry, *entryType.map_key(), -1);
            PushValue(L, entry, *entryType.map_value(), -1);
            lua_rawset(L, -3);
        }
        return;
    }
    lua_createtable(L, count, 0);
    for (int i = 0; i < count; ++i) {
        PushValue(L, message, field, i);
        lua_rawseti(L, -2, i + 1);
    }
}

void PushTable(lua_State* L, const pb::Message& message) {
    EnsureStack(L, 8);
    std::vector<const pb::FieldDescriptor*> fields;
    message.GetReflection()->ListFields(message, &fields);
    lua_createtable(L, 0, static_cast<int>(fields.size()));
    for (const pb::FieldDescriptor* field : fields) {
        // Extensions have no field name of the message's own.
        if (field->is_extension())
            continue;
        lua_pushlstring(L, field->name().data(), field->name().size());
        PushField(L, message, *field);
        lua_rawset(L, -3);
    }
}

}  // namespace

void PbFillMessage(lua_State* L, int index, pb::Message& message) {
    Fill(L, index > 0 ? index : lua_gettop(L) + index + 1, message, 0);
}

void PbPushMessage(lua_State* L, const pb::Message& message) {
    PushTable(L, message);
}

}  // namespace script
