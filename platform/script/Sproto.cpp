#include "platform/script/Sproto.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/script/Errors.h"

namespace script {

namespace {

// Structs nest at most this deep either way.
constexpr int kMaxDepth = 64;

uint16_t Read16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8));
}
uint32_t Read32(const char* p) {
    return uint32_t{static_cast<uint8_t>(p[0])} | (uint32_t{static_cast<uint8_t>(p[1])} << 8) |
           (uint32_t{static_cast<uint8_t>(p[2])} << 16) |
           (uint32_t{static_cast<uint8_t>(p[3])} << 24);
}
uint64_t Read64(const char* p) {
    return uint64_t{Read32(p)} | (uint64_t{Read32(p + 4)} << 32);
}
void Append16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}
void Append32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(v >> (8 * i)));
}
void Append64(std::string& out, uint64_t v) {
    Append32(out, static_cast<uint32_t>(v));
    Append32(out, static_cast<uint32_t>(v >> 32));
}
void AppendPart(std::string& out, std::string_view part) {
    if (part.size() > UINT32_MAX)
        throw ScriptError("sproto: a value longer than 4 GiB");
    Append32(out, static_cast<uint32_t>(part.size()));
    out.append(part);
}

[[noreturn]] void Fail(const std::string& what) {
    throw ScriptError("sproto: " + what);
}

// One header slot of a message: an inline value or a data part.
struct Slot {
    int64_t tag;
    bool inlined;
    uint32_t value;
    std::string_view data;
};

// The slots of the message at the front of [data, data + size); returns its size.
size_t ReadSlots(const char* data, size_t size, std::vector<Slot>& slots) {
    if (size < 2)
        Fail("a header cut short");
    const size_t count = Read16(data);
    size_t pos = 2 + 2 * count;
    if (size < pos)
        Fail("a header cut short");
    int64_t tag = -1;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = Read16(data + 2 + 2 * i);
        if (v & 1) {
            tag += (v + 1) / 2;
            continue;
        }
        ++tag;
        if (v != 0) {
            slots.push_back({tag, true, v / 2 - 1, {}});
            continue;
        }
        if (size - pos < 4)
            Fail("a data part cut short");
        const uint32_t length = Read32(data + pos);
        pos += 4;
        if (size - pos < length)
            Fail("a data part longer than the message");
        slots.push_back({tag, false, 0, {data + pos, length}});
        pos += length;
    }
    return pos;
}

// The elements of an array of length-prefixed parts.
std::vector<std::string_view> ReadParts(std::string_view data) {
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 4)
            Fail("an array element cut short");
        const uint32_t length = Read32(data.data() + pos);
        pos += 4;
        if (data.size() - pos < length)
            Fail("an array element longer than its array");
        parts.push_back(data.substr(pos, length));
        pos += length;
    }
    return parts;
}

int64_t SlotInteger(const Slot& slot) {
    if (slot.inlined)
        return slot.value;
    if (slot.data.size() == 4)
        return static_cast<int32_t>(Read32(slot.data.data()));
    if (slot.data.size() == 8)
        return static_cast<int64_t>(Read64(slot.data.data()));
    Fail("an integer of " + std::to_string(slot.data.size()) + " bytes");
}

// --- schema ---------------------------------------------------------------------------

SprotoField ReadField(std::string_view bytes) {
    std::vector<Slot> slots;
    ReadSlots(bytes.data(), bytes.size(), slots);
    SprotoField field;
    int64_t builtin = -1;
    int64_t type = -1;
    bool tagged = false;
    for (const Slot& slot : slots) {
        switch (slot.tag) {
            case 0:
                if (slot.inlined)
                    Fail("a field name that is not a string");
                field.name = std::string(slot.data);
                break;
            case 1:
                builtin = SlotInteger(slot);
                break;
            case 2:
                type = SlotInteger(slot);
                break;
            case 3:
                field.tag = static_cast<int>(std::clamp<int64_t>(SlotInteger(slot), -1, 0xffffff));
                tagged = true;
                break;
            case 4:
                field.array = slot.inlined && slot.value != 0;
                break;
            case 5:
                field.key = static_cast<int>(std::clamp<int64_t>(SlotInteger(slot), -1, 0xffffff));
                break;
            case 6:
                field.map = slot.inlined && slot.value != 0;
                break;
            default:
                break;
        }
    }
    if (!tagged || field.tag < 0)
        Fail("field '" + field.name + "' has no tag");
    switch (builtin) {
        case -1:
            field.kind = SprotoField::Kind::Struct;
            field.type = static_cast<int>(std::clamp<int64_t>(type, -1, INT32_MAX));
            break;
        case 0:
            field.kind = SprotoField::Kind::Integer;
            field.decimal = type > 1 ? type : 0;
            break;
        case 1:
            field.kind = SprotoField::Kind::Boolean;
            break;
        case 2:
            field.kind = SprotoField::Kind::String;
            field.binary = type == 1;
            break;
        case 3:
            field.kind = SprotoField::Kind::Double;
            break;
        default:
            Fail("field '" + field.name + "' has the unknown builtin type " +
                 std::to_string(builtin));
    }
    return field;
}

SprotoType ReadType(std::string_view bytes) {
    std::vector<Slot> slots;
    ReadSlots(bytes.data(), bytes.size(), slots);
    SprotoType type;
    for (const Slot& slot : slots) {
        if (slot.inlined)
            continue;
        if (slot.tag == 0)
            type.name = std::string(slot.data);
        else if (slot.tag == 1)
            for (std::string_view part : ReadParts(slot.data))
                type.fields.push_back(ReadField(part));
    }
    std::sort(type.fields.begin(), type.fields.end(),
              [](const SprotoField& a, const SprotoField& b) { return a.tag < b.tag; });
    for (size_t i = 1; i < type.fields.size(); ++i)
        if (type.fields[i].tag == type.fields[i - 1].tag)
            Fail("type '" + type.name + "' has tag " + std::to_string(type.fields[i].tag) +
                 " twice");
    return type;
}

SprotoProtocol ReadProtocol(std::string_view bytes) {
    std::vector<Slot> slots;
    ReadSlots(bytes.data(), bytes.size(), slots);
    SprotoProtocol protocol;
    for (const Slot& slot : slots) {
        const auto index = [&] {
            return static_cast<int>(std::clamp<int64_t>(SlotInteger(slot), -1, INT32_MAX));
        };
        switch (slot.tag) {
            case 0:
                if (slot.inlined)
                    Fail("a protocol name that is not a string");
                protocol.name = std::string(slot.data);
                break;
            case 1:
                protocol.tag = index();
                break;
            case 2:
                protocol.request = index();
                break;
            case 3:
                protocol.response = index();
                break;
            case 4:
                protocol.confirm = slot.inlined && slot.value != 0;
                break;
            default:
                break;
        }
    }
    return protocol;
}

void Validate(const SprotoSchema& schema) {
    const auto types = static_cast<int>(schema.types.size());
    for (const SprotoType& type : schema.types)
        for (const SprotoField& field : type.fields) {
            const std::string where = "field '" + field.name + "' of '" + type.name + "'";
            if (field.kind == SprotoField::Kind::Struct && (field.type < 0 || field.type >= types))
                Fail(where + " names no type");
            if (field.key >= 0 || field.map) {
                if (!field.array || field.kind != SprotoField::Kind::Struct)
                    Fail(where + " is a map of no struct array");
                const SprotoType& element = schema.types[static_cast<size_t>(field.type)];
                if (field.key >= 0 && !element.ByTag(field.key))
                    Fail(where + " is keyed by a tag its type does not have");
                if (field.map && element.fields.size() != 2)
                    Fail(where + " is a map of a type without exactly two fields");
            }
        }
    for (const SprotoProtocol& protocol : schema.protocols)
        if (protocol.request >= types || protocol.response >= types)
            Fail("protocol '" + protocol.name + "' names no type");
}

// --- encode ---------------------------------------------------------------------------

bool HasPairs(lua_State* L, int index) {
    if (!lua_getmetatable(L, index))
        return false;
    lua_getfield(L, -1, "__pairs");
    const bool has = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return has;
}

// Calls `visit(key, value)` (stack indices) for each pair of the table at `index`,
// through its __pairs when it has one (scripts rely on it also on Lua 5.1).
template <typename Visit>
void ForPairs(lua_State* L, int index, Visit visit) {
    if (!HasPairs(L, index)) {
        lua_pushnil(L);
        while (lua_next(L, index)) {
            const int value = lua_gettop(L);
            visit(value - 1, value);
            lua_settop(L, value - 1);
        }
        return;
    }
    lua_getmetatable(L, index);
    lua_getfield(L, -1, "__pairs");
    lua_remove(L, -2);
    lua_pushvalue(L, index);
    if (lua_pcall(L, 1, 3, 0) != 0)
        throw ScriptError(lua_tostring(L, -1));
    const int next = lua_gettop(L) - 2;  // next, state, control
    while (true) {
        lua_pushvalue(L, next);
        lua_pushvalue(L, next + 1);
        lua_pushvalue(L, next + 2);
        if (lua_pcall(L, 2, 2, 0) != 0)
            throw ScriptError(lua_tostring(L, -1));
        if (lua_isnil(L, -2)) {
            lua_settop(L, next - 1);
            return;
        }
        lua_pushvalue(L, -2);
        lua_replace(L, next + 2);
        const int value = lua_gettop(L);
        visit(value - 1, value);
        lua_settop(L, value - 2);
    }
}

class Encoder {
  public:
    Encoder(lua_State* L, const SprotoSchema& schema) : L(L), schema_(schema) {}

    std::string Message(const SprotoType& type, int index) {
        if (++depth_ > kMaxDepth)
            Fail("structs nested deeper than " + std::to_string(kMaxDepth));
        if (!lua_checkstack(L, 12))
            Fail("structs nested too deep for the Lua stack");
        if (lua_type(L, index) != LUA_TTABLE)
            Fail(std::string("expected a table of ") + type.name + ", got " +
                 luaL_typename(L, index));
        std::vector<uint16_t> header;
        std::string parts;
        int last = -1;
        for (const SprotoField& field : type.fields) {
            lua_getfield(L, index, field.name.c_str());
            const int value = lua_gettop(L);
            if (lua_isnil(L, value)) {
                lua_pop(L, 1);
                continue;
            }
            for (int skip = field.tag - last - 1; skip > 0;) {
                const int n = std::min(skip, 0x7fff);
                header.push_back(static_cast<uint16_t>(2 * n - 1));
                skip -= n;
            }
            last = field.tag;
            header.push_back(Field(type, field, value, parts));
            lua_settop(L, value - 1);
        }
        if (header.size() > 0xffff)
            Fail("type '" + type.name + "' has too many fields set");
        std::string out;
        out.reserve(2 + 2 * header.size() + parts.size());
        Append16(out, static_cast<uint16_t>(header.size()));
        for (const uint16_t slot : header)
            Append16(out, slot);
        out += parts;
        --depth_;
        return out;
    }

  private:
    std::string Where(const SprotoType& type, const SprotoField& field) {
        return "field '" + field.name + "' of '" + type.name + "'";
    }

    // The header slot of a field; its data part, if any, goes to `parts`.
    uint16_t Field(const SprotoType& type, const SprotoField& field, int value,
                   std::string& parts) {
        if (field.array) {
            AppendPart(parts, Array(type, field, value));
            return 0;
        }
        switch (field.kind) {
            case SprotoField::Kind::Integer: {
                const int64_t v = Integer(type, field, value);
                if (v >= 0 && v <= 0x7ffe)
                    return static_cast<uint16_t>((v + 1) * 2);
                std::string bytes;
                if (v >= INT32_MIN && v <= INT32_MAX)
                    Append32(bytes, static_cast<uint32_t>(v));
                else
                    Append64(bytes, static_cast<uint64_t>(v));
                AppendPart(parts, bytes);
                return 0;
            }
            case SprotoField::Kind::Boolean:
                if (lua_type(L, value) != LUA_TBOOLEAN)
                    Fail(Where(type, field) + ": expected a boolean, got " +
                         luaL_typename(L, value));
                return lua_toboolean(L, value) ? 4 : 2;
            default:
                AppendPart(parts, Scalar(type, field, value));
                return 0;
        }
    }

    // The bytes of a double, string or struct value.
    std::string Scalar(const SprotoType& type, const SprotoField& field, int value) {
        switch (field.kind) {
            case SprotoField::Kind::Double: {
                if (lua_type(L, value) != LUA_TNUMBER)
                    Fail(Where(type, field) + ": expected a number, got " +
                         luaL_typename(L, value));
                uint64_t bits = 0;
                const double number = lua_tonumber(L, value);
                std::memcpy(&bits, &number, 8);
                std::string bytes;
                Append64(bytes, bits);
                return bytes;
            }
            case SprotoField::Kind::String: {
                if (lua_type(L, value) != LUA_TSTRING)
                    Fail(Where(type, field) + ": expected a string, got " +
                         luaL_typename(L, value));
                size_t size = 0;
                const char* data = lua_tolstring(L, value, &size);
                return {data, size};
            }
            default:
                return Message(schema_.types[static_cast<size_t>(field.type)], value);
        }
    }

    int64_t Integer(const SprotoType& type, const SprotoField& field, int value) {
        if (lua_type(L, value) == LUA_TSTRING && !field.decimal) {
            // Beyond 2^53 integers travel as decimal strings.
            size_t size = 0;
            const char* text = lua_tolstring(L, value, &size);
            char* end = nullptr;
            errno = 0;
            const long long v = std::strtoll(text, &end, 10);
            if (size == 0 || end != text + size || errno == ERANGE)
                Fail(Where(type, field) + ": '" + std::string(text, size) + "' is not an integer");
            return v;
        }
        if (lua_type(L, value) != LUA_TNUMBER)
            Fail(Where(type, field) + ": expected an integer, got " + luaL_typename(L, value));
        double number = lua_tonumber(L, value);
        if (field.decimal)
            number = std::floor(number * static_cast<double>(field.decimal) + 0.5);
        if (number != std::floor(number) || !(std::fabs(number) < 9223372036854775808.0))
            Fail(Where(type, field) + ": " + std::to_string(number) + " is not an integer");
        return static_cast<int64_t>(number);
    }

    std::string Array(const SprotoType& type, const SprotoField& field, int value) {
        if (lua_type(L, value) != LUA_TTABLE)
            Fail(Where(type, field) + ": expected a table, got " + luaL_typename(L, value));
        std::string bytes;
        if (field.map) {
            const SprotoType& element = schema_.types[static_cast<size_t>(field.type)];
            ForPairs(L, value, [&](int k, int v) {
                lua_createtable(L, 0, 2);
                lua_pushvalue(L, k);
                lua_setfield(L, -2, element.fields[0].name.c_str());
                lua_pushvalue(L, v);
                lua_setfield(L, -2, element.fields[1].name.c_str());
                AppendPart(bytes, Message(element, lua_gettop(L)));
                lua_pop(L, 1);
            });
            return bytes;
        }
        // The elements, in sequence or as the table's pairs give them.
        std::vector<int> elements;
        const bool pairs = field.key >= 0 || HasPairs(L, value);
        const int base = lua_gettop(L);
        if (pairs) {
            lua_newtable(L);
            const int list = lua_gettop(L);
            int n = 0;
            ForPairs(L, value, [&](int, int v) {
                lua_pushvalue(L, v);
                lua_rawseti(L, list, ++n);
            });
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, list, i);
                elements.push_back(lua_gettop(L));
            }
        } else {
            const auto n = static_cast<int>(lua_objlen(L, value));
            if (!lua_checkstack(L, n + 8))
                Fail(Where(type, field) + ": an array too long for the Lua stack");
            for (int i = 1; i <= n; ++i) {
                lua_rawgeti(L, value, i);
                elements.push_back(lua_gettop(L));
            }
        }
        switch (field.kind) {
            case SprotoField::Kind::Integer: {
                std::vector<int64_t> values;
                bool wide = false;
                for (const int e : elements) {
                    values.push_back(Integer(type, field, e));
                    wide = wide || values.back() < INT32_MIN || values.back() > INT32_MAX;
                }
                if (!values.empty())
                    bytes.push_back(wide ? 8 : 4);
                for (const int64_t v : values) {
                    if (wide)
                        Append64(bytes, static_cast<uint64_t>(v));
                    else
                        Append32(bytes, static_cast<uint32_t>(v));
                }
                break;
            }
            case SprotoField::Kind::Boolean:
                for (const int e : elements) {
                    if (lua_type(L, e) != LUA_TBOOLEAN)
                        Fail(Where(type, field) + ": expected booleans, got " +
                             luaL_typename(L, e));
                    bytes.push_back(lua_toboolean(L, e) ? 1 : 0);
                }
                break;
            case SprotoField::Kind::Double:
                if (!elements.empty())
                    bytes.push_back(8);
                for (const int e : elements)
                    bytes += Scalar(type, field, e);
                break;
            default:
                for (const int e : elements)
                    AppendPart(bytes, Scalar(type, field, e));
        }
        lua_settop(L, base);
        return bytes;
    }

    lua_State* L;
    const SprotoSchema& schema_;
    int depth_ = 0;
};

// --- decode ---------------------------------------------------------------------------

class Decoder {
  public:
    Decoder(lua_State* L, const SprotoSchema& schema) : L(L), schema_(schema) {}

    size_t Message(const SprotoType& type, std::string_view bytes, int into) {
        if (++depth_ > kMaxDepth)
            Fail("structs nested deeper than " + std::to_string(kMaxDepth));
        if (!lua_checkstack(L, 12))
            Fail("structs nested too deep for the Lua stack");
        std::vector<Slot> slots;
        const size_t used = ReadSlots(bytes.data(), bytes.size(), slots);
        if (into)
            lua_pushvalue(L, into);
        else
            lua_createtable(L, 0, static_cast<int>(type.fields.size()));
        const int table = lua_gettop(L);
        for (const Slot& slot : slots) {
            const SprotoField* field =
                slot.tag <= INT32_MAX ? type.ByTag(static_cast<int>(slot.tag)) : nullptr;
            if (!field)
                continue;
            lua_pushlstring(L, field->name.data(), field->name.size());
            if (field->array) {
                if (slot.inlined)
                    Fail("field '" + field->name + "' of '" + type.name + "' is not an array");
                Array(type, *field, slot.data);
            } else {
                Value(type, *field, slot);
            }
            lua_rawset(L, table);
        }
        --depth_;
        return used;
    }

  private:
    void PushInteger(const SprotoField& field, int64_t v) {
        if (field.decimal) {
            lua_pushnumber(L, static_cast<double>(v) / static_cast<double>(field.decimal));
        } else if (v >= -(int64_t{1} << 53) && v <= (int64_t{1} << 53)) {
            lua_pushnumber(L, static_cast<double>(v));
        } else {
            const std::string text = std::to_string(v);
            lua_pushlstring(L, text.data(), text.size());
        }
    }

    void PushDouble(const char* p) {
        const uint64_t bits = Read64(p);
        double number = 0;
        std::memcpy(&number, &bits, 8);
        lua_pushnumber(L, number);
    }

    static std::string Where(const SprotoType& type, const SprotoField& field) {
        return "field '" + field.name + "' of '" + type.name + "'";
    }

    void Value(const SprotoType& type, const SprotoField& field, const Slot& slot) {
        switch (field.kind) {
            case SprotoField::Kind::Integer:
                PushInteger(field, SlotInteger(slot));
                return;
            case SprotoField::Kind::Boolean:
                if (!slot.inlined)
                    Fail(Where(type, field) + ": a boolean in a data part");
                lua_pushboolean(L, slot.value != 0);
                return;
            case SprotoField::Kind::Double:
                if (slot.inlined || slot.data.size() != 8)
                    Fail(Where(type, field) + ": a double that is not 8 bytes");
                PushDouble(slot.data.data());
                return;
            case SprotoField::Kind::String:
                if (slot.inlined)
                    Fail(Where(type, field) + ": a string in the header");
                lua_pushlstring(L, slot.data.data(), slot.data.size());
                return;
            case SprotoField::Kind::Struct:
                if (slot.inlined)
                    Fail(Where(type, field) + ": a struct in the header");
                Message(schema_.types[static_cast<size_t>(field.type)], slot.data, 0);
                return;
        }
    }

    void Array(const SprotoType& type, const SprotoField& field, std::string_view data) {
        lua_newtable(L);
        const int list = lua_gettop(L);
        int n = 0;
        switch (field.kind) {
            case SprotoField::Kind::Integer: {
                if (data.empty())
                    return;
                const size_t width = static_cast<uint8_t>(data[0]);
                if ((width != 4 && width != 8) || (data.size() - 1) % width != 0)
                    Fail(Where(type, field) + ": a malformed integer array");
                for (size_t pos = 1; pos < data.size(); pos += width) {
                    const int64_t v = width == 4 ? static_cast<int32_t>(Read32(data.data() + pos))
                                                 : static_cast<int64_t>(Read64(data.data() + pos));
                    PushInteger(field, v);
                    lua_rawseti(L, list, ++n);
                }
                return;
            }
            case SprotoField::Kind::Boolean:
                for (const char byte : data) {
                    lua_pushboolean(L, byte != 0);
                    lua_rawseti(L, list, ++n);
                }
                return;
            case SprotoField::Kind::Double: {
                size_t pos = data.size() % 8 == 1 && data[0] == 8 ? 1 : 0;
                if ((data.size() - pos) % 8 != 0)
                    Fail(Where(type, field) + ": a malformed double array");
                for (; pos < data.size(); pos += 8) {
                    PushDouble(data.data() + pos);
                    lua_rawseti(L, list, ++n);
                }
                return;
            }
            case SprotoField::Kind::String:
                for (std::string_view part : ReadParts(data)) {
                    lua_pushlstring(L, part.data(), part.size());
                    lua_rawseti(L, list, ++n);
                }
                return;
            case SprotoField::Kind::Struct:
                break;
        }
        const SprotoType& element = schema_.types[static_cast<size_t>(field.type)];
        for (std::string_view part : ReadParts(data)) {
            Message(element, part, 0);
            const int item = lua_gettop(L);
            if (field.map) {
                lua_getfield(L, item, element.fields[0].name.c_str());
                lua_getfield(L, item, element.fields[1].name.c_str());
                if (lua_isnil(L, -2))
                    Fail(Where(type, field) + ": a map entry without its key");
                lua_rawset(L, list);
            } else if (field.key >= 0) {
                lua_getfield(L, item, element.ByTag(field.key)->name.c_str());
                if (lua_isnil(L, -1))
                    Fail(Where(type, field) + ": an element without its key");
                lua_pushvalue(L, item);
                lua_rawset(L, list);
            } else {
                lua_pushvalue(L, item);
                lua_rawseti(L, list, ++n);
            }
            lua_settop(L, list);
        }
    }

    lua_State* L;
    const SprotoSchema& schema_;
    int depth_ = 0;
};

const char* ElementName(const SprotoSchema& schema, const SprotoField& field) {
    switch (field.kind) {
        case SprotoField::Kind::Integer:
            return "integer";
        case SprotoField::Kind::Boolean:
            return "boolean";
        case SprotoField::Kind::Double:
            return "double";
        case SprotoField::Kind::String:
            return field.binary ? "binary" : "string";
        default:
            return schema.types[static_cast<size_t>(field.type)].name.c_str();
    }
}

}  // namespace

const SprotoField* SprotoType::ByTag(int tag) const {
    const auto it = std::lower_bound(fields.begin(), fields.end(), tag,
                                     [](const SprotoField& f, int t) { return f.tag < t; });
    return it != fields.end() && it->tag == tag ? &*it : nullptr;
}

std::shared_ptr<const SprotoSchema> SprotoSchema::Parse(std::string_view binary) {
    auto schema = std::make_shared<SprotoSchema>();
    std::vector<Slot> slots;
    ReadSlots(binary.data(), binary.size(), slots);
    for (const Slot& slot : slots) {
        if (slot.inlined)
            continue;
        if (slot.tag == 0)
            for (std::string_view part : ReadParts(slot.data))
                schema->types.push_back(ReadType(part));
        else if (slot.tag == 1)
            for (std::string_view part : ReadParts(slot.data))
                schema->protocols.push_back(ReadProtocol(part));
    }
    Validate(*schema);
    return schema;
}

const SprotoType* SprotoSchema::FindType(std::string_view name) const {
    for (const SprotoType& type : types)
        if (type.name == name)
            return &type;
    return nullptr;
}

const SprotoProtocol* SprotoSchema::FindProtocol(std::string_view name) const {
    for (const SprotoProtocol& protocol : protocols)
        if (protocol.name == name)
            return &protocol;
    return nullptr;
}

const SprotoProtocol* SprotoSchema::FindProtocol(int tag) const {
    for (const SprotoProtocol& protocol : protocols)
        if (protocol.tag == tag)
            return &protocol;
    return nullptr;
}

std::string SprotoEncode(lua_State* L, const SprotoSchema& schema, const SprotoType& type,
                         int index) {
    index = index > 0 ? index : lua_gettop(L) + index + 1;
    const int top = lua_gettop(L);
    std::string bytes = Encoder(L, schema).Message(type, index);
    lua_settop(L, top);
    return bytes;
}

size_t SprotoDecode(lua_State* L, const SprotoSchema& schema, const SprotoType& type,
                    const char* data, size_t size, int into) {
    into = into >= 0 ? into : lua_gettop(L) + into + 1;
    const int top = lua_gettop(L);
    const size_t used = Decoder(L, schema).Message(type, {data, size}, into);
    lua_settop(L, top + 1);
    return used;
}

void SprotoPushDefault(lua_State* L, const SprotoSchema& schema, const SprotoType& type) {
    lua_createtable(L, 0, static_cast<int>(type.fields.size()));
    for (const SprotoField& field : type.fields) {
        if (field.array) {
            lua_createtable(L, 0, 1);
            lua_pushstring(L, ElementName(schema, field));
            lua_setfield(L, -2, "__array");
        } else {
            switch (field.kind) {
                case SprotoField::Kind::Integer:
                case SprotoField::Kind::Double:
                    lua_pushnumber(L, 0);
                    break;
                case SprotoField::Kind::Boolean:
                    lua_pushboolean(L, 0);
                    break;
                case SprotoField::Kind::String:
                    lua_pushliteral(L, "");
                    break;
                case SprotoField::Kind::Struct:
                    lua_createtable(L, 0, 1);
                    lua_pushstring(L, ElementName(schema, field));
                    lua_setfield(L, -2, "__type");
                    break;
            }
        }
        lua_setfield(L, -2, field.name.c_str());
    }
}

std::string SprotoPack(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8 + 4);
    size_t runAt = std::string::npos;  // where the count byte of an open 0xff run is
    int runGroups = 0;
    for (size_t pos = 0; pos < bytes.size(); pos += 8) {
        char group[8] = {};
        const size_t take = std::min<size_t>(8, bytes.size() - pos);
        std::memcpy(group, bytes.data() + pos, take);
        int nonZero = 0;
        uint8_t bitmap = 0;
        for (int i = 0; i < 8; ++i)
            if (group[i]) {
                bitmap |= static_cast<uint8_t>(1u << i);
                ++nonZero;
            }
        // A full group starts a raw run; a nearly full one extends it (both read back
        // the same, the run is only smaller).
        const bool extend = runAt != std::string::npos && nonZero >= 6 && runGroups < 256;
        if (nonZero == 8 || extend) {
            if (!extend) {
                out.push_back(static_cast<char>(0xff));
                runAt = out.size();
                out.push_back(0);
                runGroups = 0;
            }
            out.append(group, 8);
            out[runAt] = static_cast<char>(runGroups++);
            continue;
        }
        runAt = std::string::npos;
        out.push_back(static_cast<char>(bitmap));
        for (int i = 0; i < 8; ++i)
            if (group[i])
                out.push_back(group[i]);
    }
    return out;
}

std::string SprotoUnpack(std::string_view packed) {
    std::string out;
    out.reserve(packed.size() * 2);
    size_t pos = 0;
    while (pos < packed.size()) {
        const auto bitmap = static_cast<uint8_t>(packed[pos++]);
        if (bitmap == 0xff) {
            if (pos >= packed.size())
                Fail("a packed stream cut short");
            const size_t groups = static_cast<uint8_t>(packed[pos++]) + size_t{1};
            if (packed.size() - pos < groups * 8)
                Fail("a packed stream cut short");
            out.append(packed.substr(pos, groups * 8));
            pos += groups * 8;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (bitmap & (1u << i)) {
                if (pos >= packed.size())
                    Fail("a packed stream cut short");
                out.push_back(packed[pos++]);
            } else {
                out.push_back('\0');
            }
        }
    }
    return out;
}

}  // namespace script
