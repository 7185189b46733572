#include "platform/script/PbCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/script/Errors.h"
#include "platform/script/PbWire.h"

namespace script {

using pbwire::WireType;

namespace {

// Messages nest at most this deep, both ways: a deeper (or self-referring) table or wire
// image is refused rather than followed until the C stack runs out.
constexpr int kMaxDepth = 100;
constexpr double kTwo53 = 9007199254740992.0;
// Types with at most this many fields encode by looking each field up.
constexpr size_t kLookupFields = 32;

void EnsureStack(lua_State* L, int slots) {
    if (!lua_checkstack(L, slots))
        throw ScriptError("message nested too deep for the Lua stack");
}

bool IsSigned(PbKind kind) {
    switch (kind) {
        case PbKind::Int32:
        case PbKind::SInt32:
        case PbKind::SFixed32:
        case PbKind::Int64:
        case PbKind::SInt64:
        case PbKind::SFixed64:
        case PbKind::Enum:
            return true;
        default:
            return false;
    }
}

bool Is64(PbKind kind) {
    switch (kind) {
        case PbKind::Int64:
        case PbKind::SInt64:
        case PbKind::SFixed64:
        case PbKind::UInt64:
        case PbKind::Fixed64:
            return true;
        default:
            return false;
    }
}

WireType WireOf(PbKind kind) {
    switch (kind) {
        case PbKind::Double:
        case PbKind::Fixed64:
        case PbKind::SFixed64:
            return pbwire::kFixed64;
        case PbKind::Float:
        case PbKind::Fixed32:
        case PbKind::SFixed32:
            return pbwire::kFixed32;
        case PbKind::String:
        case PbKind::Bytes:
        case PbKind::Message:
            return pbwire::kBytes;
        case PbKind::Group:
            return pbwire::kGroupStart;
        default:
            return pbwire::kVarint;
    }
}

bool Packable(PbKind kind) {
    return WireOf(kind) != pbwire::kBytes && kind != PbKind::Group;
}

std::string Where(const PbField& field, const PbType& owner) {
    return "field '" + field.name + "' of " + owner.name;
}

// The schema must not change while a call walks it (a hook may call pb.load).
struct BusyScope {
    explicit BusyScope(PbState& state) : state(state) { ++state.busy; }
    ~BusyScope() { --state.busy; }
    PbState& state;
};

// Calls the function at `function` with the value at `value`; leaves one result. A raise
// inside becomes a ScriptError, so C++ frames unwind normally.
void CallHook(lua_State* L, int function, int value) {
    lua_pushvalue(L, function);
    lua_pushvalue(L, value);
    if (lua_pcall(L, 1, 1, 0) != 0) {
        std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error in a pb hook";
        lua_pop(L, 1);
        throw ScriptError(message);
    }
}

// --- encode ---------------------------------------------------------------------------

class Encoder {
  public:
    Encoder(lua_State* L, PbState& state, std::string& out)
        : L(L), state_(state), options_(state.options()), out_(out) {
        state.PushTable(L);
        names_ = lua_gettop(L);
    }
    ~Encoder() { lua_settop(L, names_ - 1); }

    void Message(PbType& type, int index) {
        if (!type.loaded)
            throw ScriptError("type '" + type.name + "' is not loaded");
        if (++depth_ > kMaxDepth)
            throw ScriptError("messages nested deeper than " + std::to_string(kMaxDepth) + " in " +
                              type.name);
        EnsureStack(L, 8);
        const int top = lua_gettop(L);
        if (options_.hooks) {
            if (const int hook = state_.SlotRef(type, PbState::Slot::EncodeHook)) {
                lua_rawgeti(L, names_, hook);
                CallHook(L, lua_gettop(L), index);
                if (!lua_isnil(L, -1))
                    index = lua_gettop(L);
            }
        }
        if (lua_type(L, index) != LUA_TTABLE)
            throw ScriptError("expected a table of " + type.name + ", got " +
                              luaL_typename(L, index));
        state_.PrepareKeys(L, type);
        // Looking each field up is faster than walking the table unless the type has many
        // fields (most of them absent, as a rule); it also writes them in number order.
        if (options_.encodeOrder || type.fields.size() <= kLookupFields) {
            const int value = lua_gettop(L) + 1;
            for (const auto& field : type.fields) {
                lua_rawgeti(L, names_, field->nameRef);
                lua_rawget(L, index);
                if (!lua_isnil(L, value))
                    Field(type, *field, value);
                lua_settop(L, value - 1);
            }
        } else {
            lua_pushnil(L);
            const int value = lua_gettop(L) + 1;
            while (lua_next(L, index)) {
                if (lua_type(L, value - 1) == LUA_TSTRING) {
                    if (const PbField* field = type.byKey.Find(lua_tostring(L, value - 1)))
                        Field(type, *field, value);
                }
                lua_settop(L, value - 1);
            }
        }
        lua_settop(L, top);
        --depth_;
    }

  private:
    void Field(const PbType& owner, const PbField& field, int value) {
        if (field.isMap())
            return Map(owner, field, value);
        if (!field.repeated)
            return Tagged(owner, field, field.kind(), value,
                          !field.presence && !options_.encodeDefaults);
        if (lua_type(L, value) != LUA_TTABLE)
            throw ScriptError(Where(field, owner) + ": expected a sequence table, got " +
                              luaL_typename(L, value));
        const int count = static_cast<int>(lua_objlen(L, value));
        const PbKind kind = field.kind();
        if (field.packed()) {
            if (count == 0)
                return;
            pbwire::AppendTag(out_, static_cast<uint32_t>(field.number), pbwire::kBytes);
            const size_t body = pbwire::BeginLength(out_);
            for (int i = 1; i <= count; ++i) {
                lua_rawgeti(L, value, i);
                Element(owner, field, kind, lua_gettop(L));
                lua_pop(L, 1);
            }
            pbwire::EndLength(out_, body);
            return;
        }
        for (int i = 1; i <= count; ++i) {
            lua_rawgeti(L, value, i);
            Tagged(owner, field, kind, lua_gettop(L), false);
            lua_pop(L, 1);
        }
    }

    void Map(const PbType& owner, const PbField& field, int value) {
        if (lua_type(L, value) != LUA_TTABLE)
            throw ScriptError(Where(field, owner) + ": expected a table, got " +
                              luaL_typename(L, value));
        PbType& entry = *field.type;
        const PbField* key = entry.MapKey();
        const PbField* mapped = entry.MapValue();
        if (!key || !mapped)
            throw ScriptError(Where(field, owner) + ": the map entry type is incomplete");
        lua_pushnil(L);
        while (lua_next(L, value)) {
            const int v = lua_gettop(L);
            pbwire::AppendTag(out_, static_cast<uint32_t>(field.number), pbwire::kBytes);
            const size_t body = pbwire::BeginLength(out_);
            Tagged(entry, *key, key->kind(), v - 1, false);
            Tagged(entry, *mapped, mapped->kind(), v, false);
            pbwire::EndLength(out_, body);
            lua_pop(L, 1);
        }
    }

    // A value with its tag; with `skipZero`, a zero value writes nothing.
    void Tagged(const PbType& owner, const PbField& field, PbKind kind, int value, bool skipZero) {
        const auto number = static_cast<uint32_t>(field.number);
        switch (kind) {
            case PbKind::Message:
            case PbKind::Group: {
                if (!field.type)
                    throw ScriptError(Where(field, owner) + ": the field names no message type");
                if (kind == PbKind::Group) {
                    pbwire::AppendTag(out_, number, pbwire::kGroupStart);
                    Message(*field.type, value);
                    pbwire::AppendTag(out_, number, pbwire::kGroupEnd);
                    return;
                }
                pbwire::AppendTag(out_, number, pbwire::kBytes);
                const size_t body = pbwire::BeginLength(out_);
                Message(*field.type, value);
                pbwire::EndLength(out_, body);
                return;
            }
            case PbKind::String:
            case PbKind::Bytes: {
                if (lua_type(L, value) != LUA_TSTRING)
                    throw ScriptError(Where(field, owner) + ": expected a string, got " +
                                      luaL_typename(L, value));
                size_t size = 0;
                const char* data = lua_tolstring(L, value, &size);
                if (skipZero && size == 0)
                    return;
                char head[20];
                int n = pbwire::PutVarint(head, (uint64_t{number} << 3) | pbwire::kBytes);
                n += pbwire::PutVarint(head + n, size);
                out_.append(head, static_cast<size_t>(n));
                out_.append(data, size);
                return;
            }
            default: {
                // Tag and value go out in one append.
                char bytes[24];
                const int n = pbwire::PutVarint(bytes, (uint64_t{number} << 3) | WireOf(kind));
                const int m = Scalar(owner, field, kind, value, skipZero, bytes + n);
                if (m >= 0)
                    out_.append(bytes, static_cast<size_t>(n + m));
            }
        }
    }

    // Writes a numeric scalar (at most ten bytes) to `to` without its tag; returns the
    // bytes written, or -1 for a skipped zero.
    int Scalar(const PbType& owner, const PbField& field, PbKind kind, int value, bool skipZero,
               char* to) {
        switch (kind) {
            case PbKind::Double: {
                const uint64_t bits = pbwire::DoubleBits(ToNumber(owner, field, value));
                if (skipZero && bits == 0)
                    return -1;
                return PutFixed64(to, bits);
            }
            case PbKind::Float: {
                const uint32_t bits =
                    pbwire::FloatBits(static_cast<float>(ToNumber(owner, field, value)));
                if (skipZero && bits == 0)
                    return -1;
                return PutFixed32(to, bits);
            }
            case PbKind::Bool: {
                const int type = lua_type(L, value);
                if (type != LUA_TBOOLEAN && type != LUA_TNUMBER)
                    throw ScriptError(Where(field, owner) + ": expected a boolean, got " +
                                      luaL_typename(L, value));
                const bool on = type == LUA_TBOOLEAN ? lua_toboolean(L, value) != 0
                                                     : lua_tonumber(L, value) != 0;
                if (skipZero && !on)
                    return -1;
                *to = on ? '\1' : '\0';
                return 1;
            }
            case PbKind::Enum:
                return Integer(kind, EnumNumber(owner, field, value), skipZero, to);
            default: {
                uint64_t bits = 0;
                if (!PbToInteger(L, value, kind, bits))
                    throw ScriptError(Where(field, owner) + ": " + IntegerError(kind, value));
                return Integer(kind, bits, skipZero, to);
            }
        }
    }

    // Packed elements: numeric scalars without tags.
    void Element(const PbType& owner, const PbField& field, PbKind kind, int value) {
        char bytes[16];
        const int n = Scalar(owner, field, kind, value, false, bytes);
        out_.append(bytes, static_cast<size_t>(n));
    }

    static int PutFixed32(char* to, uint32_t bits) {
        for (int i = 0; i < 4; ++i)
            to[i] = static_cast<char>(bits >> (8 * i));
        return 4;
    }
    static int PutFixed64(char* to, uint64_t bits) {
        for (int i = 0; i < 8; ++i)
            to[i] = static_cast<char>(bits >> (8 * i));
        return 8;
    }

    static int Integer(PbKind kind, uint64_t bits, bool skipZero, char* to) {
        if (skipZero && bits == 0)
            return -1;
        switch (kind) {
            case PbKind::SInt32:
                return pbwire::PutVarint(to, pbwire::ZigZag32(static_cast<int32_t>(bits)));
            case PbKind::SInt64:
                return pbwire::PutVarint(to, pbwire::ZigZag(static_cast<int64_t>(bits)));
            case PbKind::Fixed32:
            case PbKind::SFixed32:
                return PutFixed32(to, static_cast<uint32_t>(bits));
            case PbKind::Fixed64:
            case PbKind::SFixed64:
                return PutFixed64(to, bits);
            default:
                return pbwire::PutVarint(to, bits);
        }
    }

    double ToNumber(const PbType& owner, const PbField& field, int value) {
        if (!lua_isnumber(L, value))
            throw ScriptError(Where(field, owner) + ": expected a number, got " +
                              luaL_typename(L, value));
        return lua_tonumber(L, value);
    }

    uint64_t EnumNumber(const PbType& owner, const PbField& field, int value) {
        if (lua_type(L, value) == LUA_TSTRING) {
            size_t size = 0;
            const char* name = lua_tolstring(L, value, &size);
            if (field.type)
                if (const PbEnumValue* known = field.type->ValueByName({name, size}))
                    return static_cast<uint64_t>(static_cast<int64_t>(known->number));
            uint64_t bits = 0;
            if (PbToInteger(L, value, PbKind::Int32, bits))
                return bits;
            throw ScriptError(Where(field, owner) + ": '" + std::string(name, size) +
                              "' is not a value of " +
                              (field.type ? field.type->name : std::string("its enum")));
        }
        uint64_t bits = 0;
        if (!PbToInteger(L, value, PbKind::Int32, bits))
            throw ScriptError(Where(field, owner) + ": expected an enum name or number, got " +
                              (lua_type(L, value) == LUA_TNUMBER ? "a number out of range"
                                                                 : luaL_typename(L, value)));
        return bits;
    }

    std::string IntegerError(PbKind kind, int value) {
        const int type = lua_type(L, value);
        if (type == LUA_TNUMBER)
            return "expected an integer in range of " + std::string(PbScalarName(kind)) + ", got " +
                   std::to_string(lua_tonumber(L, value));
        if (type == LUA_TSTRING)
            return "'" + std::string(lua_tostring(L, value)) + "' is not an integer in range of " +
                   PbScalarName(kind);
        return std::string("expected an integer, got ") + luaL_typename(L, value);
    }

    lua_State* L;
    PbState& state_;
    const PbOptions& options_;
    std::string& out_;
    int names_ = 0;
    int depth_ = 0;
};

// --- decode ---------------------------------------------------------------------------

class Decoder {
  public:
    Decoder(lua_State* L, PbState& state) : L(L), state_(state), options_(state.options()) {
        state.PushTable(L);
        names_ = lua_gettop(L);
    }

    // Decodes into a new table (or the table at `into`) and leaves it on the stack; for a
    // group, reads up to its end tag.
    void Message(PbType& type, pbwire::Reader& reader, int into, uint32_t group = 0) {
        if (++depth_ > kMaxDepth)
            throw ScriptError("messages nested deeper than " + std::to_string(kMaxDepth) + " in " +
                              type.name);
        EnsureStack(L, 12);
        state_.PrepareKeys(L, type);
        if (into)
            lua_pushvalue(L, into);
        else
            lua_createtable(L, 0, static_cast<int>(type.fields.size()));
        const int table = lua_gettop(L);
        PbOptions::Defaults mode = options_.defaults;
        if (mode == PbOptions::Defaults::Auto)
            mode = type.proto3 ? PbOptions::Defaults::Copy : PbOptions::Defaults::None;
        if (mode == PbOptions::Defaults::Metatable) {
            PushMetatable(type);
            lua_setmetatable(L, table);
        }
        uint64_t seen = 0;  // fields 0..63 met on the wire
        bool ended = group == 0;
        while (!reader.done()) {
            const char* start = reader.pos;
            uint32_t number = 0;
            WireType wire = pbwire::kVarint;
            if (!reader.ReadTag(number, wire))
                Malformed(type, start, "an invalid tag");
            if (wire == pbwire::kGroupEnd) {
                if (number != group)
                    Malformed(type, start, "an unmatched group end");
                ended = true;
                break;
            }
            const int index = type.FieldIndex(static_cast<int32_t>(number));
            const PbField* field =
                index >= 0 ? type.fields[static_cast<size_t>(index)].get() : nullptr;
            if (index >= 0 && index < 64)
                seen |= uint64_t{1} << index;
            if (!Decodable(field)) {
                if (!reader.Skip(number, wire, kMaxDepth - depth_))
                    Malformed(type, start, "a value cut short");
                continue;
            }
            Field(type, *field, wire, reader, table, start);
        }
        if (!ended)
            Malformed(type, reader.pos, "a group without its end");
        if (mode == PbOptions::Defaults::Copy)
            FillDefaults(type, table, into ? 0 : seen, into == 0);
        FillEmpty(type, table);
        if (options_.hooks)
            if (const int hook = state_.SlotRef(type, PbState::Slot::Hook)) {
                lua_rawgeti(L, names_, hook);
                CallHook(L, lua_gettop(L), table);
                lua_remove(L, -2);
                if (lua_isnil(L, -1))
                    lua_pop(L, 1);
                else
                    lua_replace(L, table);
            }
        --depth_;
    }

    const char* base = nullptr;

  private:
    // A field the schema declares and whose message type, if any, is loaded; the others
    // are skipped like unknown fields.
    static bool Decodable(const PbField* field) {
        if (!field)
            return false;
        if (field->type)
            return field->type->loaded;
        const PbKind kind = field->kind();
        return kind != PbKind::Message && kind != PbKind::Group;
    }

    [[noreturn]] void Malformed(const PbType& type, const char* at, const char* what) {
        throw ScriptError("invalid bytes for " + type.name + " at offset " +
                          std::to_string(at - base) + ": " + what);
    }

    // Gives the fields the wire left out their default values: from the table a script
    // set, or from the schema. `seen` marks fields 0..63 known to be present; others (and
    // all, when `trustSeen` is false) are looked up in the table.
    void FillDefaults(PbType& type, int table, uint64_t seen, bool trustSeen) {
        if (state_.GivenDefaults(type)) {
            PbPushDefaults(L, state_, type);
            const int defaults = lua_gettop(L);
            lua_pushnil(L);
            while (lua_next(L, defaults)) {
                lua_pushvalue(L, -2);
                lua_rawget(L, table);
                const bool absent = lua_isnil(L, -1);
                lua_pop(L, 1);
                if (absent) {
                    lua_pushvalue(L, -2);
                    lua_insert(L, -2);
                    lua_rawset(L, table);
                } else {
                    lua_pop(L, 1);
                }
            }
            lua_pop(L, 1);
            return;
        }
        for (size_t i = 0; i < type.fields.size(); ++i) {
            const PbField& field = *type.fields[i];
            if (!PbHasDefault(type, field))
                continue;
            if (trustSeen && i < 64) {
                if (seen & (uint64_t{1} << i))
                    continue;
            } else {
                lua_rawgeti(L, names_, field.nameRef);
                lua_rawget(L, table);
                const bool absent = lua_isnil(L, -1);
                lua_pop(L, 1);
                if (!absent)
                    continue;
            }
            lua_rawgeti(L, names_, field.nameRef);
            PbPushDefaultValue(L, state_, type, field);
            lua_rawset(L, table);
        }
    }

    void PushMetatable(PbType& type) {
        if (const int ref = state_.SlotRef(type, PbState::Slot::Metatable)) {
            lua_rawgeti(L, names_, ref);
            return;
        }
        lua_createtable(L, 0, 1);
        PbPushDefaults(L, state_, type);
        lua_setfield(L, -2, "__index");
        lua_pushvalue(L, -1);
        state_.SetSlot(L, type, PbState::Slot::Metatable);
    }

    // Repeated fields and messages absent from the wire, as the options want them.
    void FillEmpty(PbType& type, int table) {
        if (!options_.decodeDefaultArray && !options_.decodeDefaultMessage)
            return;
        for (const auto& field : type.fields) {
            const PbKind kind = field->kind();
            const bool array = field->repeated && options_.decodeDefaultArray;
            const bool message = !field->repeated && field->oneof < 0 && field->type &&
                                 field->type->loaded && options_.decodeDefaultMessage &&
                                 (kind == PbKind::Message || kind == PbKind::Group);
            if (!array && !message)
                continue;
            lua_rawgeti(L, names_, field->nameRef);
            lua_rawget(L, table);
            const bool absent = lua_isnil(L, -1);
            lua_pop(L, 1);
            if (!absent)
                continue;
            // A message type that contains itself gets its default once per chain.
            if (message &&
                std::find(filling_.begin(), filling_.end(), field->type) != filling_.end())
                continue;
            lua_rawgeti(L, names_, field->nameRef);
            if (array) {
                lua_newtable(L);
            } else {
                filling_.push_back(field->type);
                pbwire::Reader empty{nullptr, nullptr};
                Message(*field->type, empty, 0);
                filling_.pop_back();
            }
            lua_rawset(L, table);
        }
    }

    void Field(const PbType& owner, const PbField& field, WireType wire, pbwire::Reader& reader,
               int table, const char* start) {
        const PbKind kind = field.kind();
        if (field.isMap()) {
            if (wire != pbwire::kBytes)
                Mismatch(owner, field, start);
            const char* data = nullptr;
            size_t size = 0;
            if (!reader.ReadBytes(data, size))
                Malformed(owner, start, "a length past the end");
            PushContainer(field, table);
            Entry(*field.type, data, size);
            lua_pop(L, 1);
            return;
        }
        if (field.repeated) {
            if (wire == pbwire::kBytes && Packable(kind)) {
                const char* data = nullptr;
                size_t size = 0;
                if (!reader.ReadBytes(data, size))
                    Malformed(owner, start, "a length past the end");
                if (size == 0)
                    return;  // no elements: the field stays as absent as before
                PushContainer(field, table);
                const int list = lua_gettop(L);
                auto count = static_cast<int>(lua_objlen(L, list));
                pbwire::Reader packed{data, data + size};
                while (!packed.done()) {
                    Value(owner, field, kind, packed, packed.pos);
                    lua_rawseti(L, list, ++count);
                }
                lua_pop(L, 1);
                return;
            }
            if (wire != WireOf(kind))
                Mismatch(owner, field, start);
            PushContainer(field, table);
            const int list = lua_gettop(L);
            Value(owner, field, kind, reader, start);
            lua_rawseti(L, list, static_cast<int>(lua_objlen(L, list)) + 1);
            lua_pop(L, 1);
            return;
        }
        if (wire != WireOf(kind))
            Mismatch(owner, field, start);
        lua_rawgeti(L, names_, field.nameRef);
        if (kind == PbKind::Message || kind == PbKind::Group) {
            // A message seen twice merges into the first.
            lua_pushvalue(L, -1);
            lua_rawget(L, table);
            const int earlier = lua_istable(L, -1) ? lua_gettop(L) : 0;
            Value(owner, field, kind, reader, start, earlier);
            lua_remove(L, -2);
        } else {
            Value(owner, field, kind, reader, start);
        }
        lua_rawset(L, table);
        if (field.oneof >= 0)
            SetOneof(owner, field, table);
    }

    // Pushes the list or map table of a field, made on first use.
    void PushContainer(const PbField& field, int table) {
        lua_rawgeti(L, names_, field.nameRef);
        lua_rawget(L, table);
        if (lua_istable(L, -1))
            return;
        lua_pop(L, 1);
        lua_newtable(L);
        lua_rawgeti(L, names_, field.nameRef);
        lua_pushvalue(L, -2);
        lua_rawset(L, table);
    }

    void SetOneof(const PbType& owner, const PbField& field, int table) {
        const int nameRef = owner.oneofRefs[static_cast<size_t>(field.oneof)];
        lua_rawgeti(L, names_, nameRef);
        lua_rawget(L, table);
        if (lua_type(L, -1) == LUA_TSTRING && lua_tostring(L, -1) != field.nameKey) {
            lua_pushnil(L);
            lua_rawset(L, table);
        } else {
            lua_pop(L, 1);
        }
        lua_rawgeti(L, names_, nameRef);
        lua_rawgeti(L, names_, field.nameRef);
        lua_rawset(L, table);
    }

    // A map entry: its key and value (zero values for what the entry leaves out) go into
    // the map table on top of the stack.
    void Entry(PbType& entry, const char* data, size_t size) {
        const PbField* key = entry.MapKey();
        const PbField* value = entry.MapValue();
        if (!key || !value)
            throw ScriptError("map entry type " + entry.name + " is incomplete");
        const int map = lua_gettop(L);
        pbwire::Reader reader{data, data + size};
        Zero(*key);
        Zero(*value);
        while (!reader.done()) {
            const char* start = reader.pos;
            uint32_t number = 0;
            WireType wire = pbwire::kVarint;
            if (!reader.ReadTag(number, wire))
                Malformed(entry, start, "an invalid tag");
            const PbField* field = number == 1 ? key : number == 2 ? value : nullptr;
            if (!field) {
                if (!reader.Skip(number, wire, kMaxDepth - depth_))
                    Malformed(entry, start, "a value cut short");
                continue;
            }
            const PbKind kind = field->kind();
            if (wire != WireOf(kind))
                Mismatch(entry, *field, start);
            Value(entry, *field, kind, reader, start);
            lua_replace(L, map + static_cast<int>(number));
        }
        lua_rawset(L, map);
    }

    // Pushes the value a field has when the wire leaves it out.
    void Zero(const PbField& field) {
        const PbKind kind = field.kind();
        switch (kind) {
            case PbKind::String:
            case PbKind::Bytes:
                lua_pushliteral(L, "");
                return;
            case PbKind::Bool:
                lua_pushboolean(L, 0);
                return;
            case PbKind::Message:
            case PbKind::Group: {
                if (!field.type || !field.type->loaded) {
                    lua_newtable(L);
                    return;
                }
                pbwire::Reader empty{nullptr, nullptr};
                Message(*field.type, empty, 0);
                return;
            }
            case PbKind::Enum:
                PushEnum(field, 0);
                return;
            default:
                PbPushInteger(L, options_, kind, 0);
        }
    }

    void PushEnum(const PbField& field, int32_t number) {
        if (options_.enumAsName && field.type)
            if (const PbEnumValue* value = field.type->ValueByNumber(number)) {
                lua_rawgeti(L, names_, value->nameRef);
                return;
            }
        lua_pushnumber(L, number);
    }

    // Reads one value of `kind` and pushes it; `into` is an earlier table of the same
    // message field to merge into.
    void Value(const PbType& owner, const PbField& field, PbKind kind, pbwire::Reader& reader,
               const char* start, int into = 0) {
        uint64_t bits = 0;
        switch (WireOf(kind)) {
            case pbwire::kVarint:
                if (!reader.ReadVarint(bits))
                    Malformed(owner, start, "a varint cut short or too long");
                break;
            case pbwire::kFixed32: {
                uint32_t value = 0;
                if (!reader.ReadFixed32(value))
                    Malformed(owner, start, "a fixed32 cut short");
                bits = value;
                break;
            }
            case pbwire::kFixed64:
                if (!reader.ReadFixed64(bits))
                    Malformed(owner, start, "a fixed64 cut short");
                break;
            case pbwire::kBytes: {
                const char* data = nullptr;
                size_t size = 0;
                if (!reader.ReadBytes(data, size))
                    Malformed(owner, start, "a length past the end");
                if (kind == PbKind::Message) {
                    pbwire::Reader inner{data, data + size};
                    Message(*field.type, inner, into);
                } else {
                    lua_pushlstring(L, data, size);
                }
                return;
            }
            default:
                Message(*field.type, reader, into, static_cast<uint32_t>(field.number));
                return;
        }
        switch (kind) {
            case PbKind::Double:
                lua_pushnumber(L, pbwire::BitsDouble(bits));
                break;
            case PbKind::Float:
                lua_pushnumber(L, pbwire::BitsFloat(static_cast<uint32_t>(bits)));
                break;
            case PbKind::Bool:
                lua_pushboolean(L, bits != 0);
                break;
            case PbKind::Enum:
                PushEnum(field, static_cast<int32_t>(bits));
                break;
            case PbKind::SInt32:
                lua_pushnumber(L, pbwire::UnZigZag32(static_cast<uint32_t>(bits)));
                break;
            case PbKind::SInt64:
                PbPushInteger(L, options_, kind, static_cast<uint64_t>(pbwire::UnZigZag(bits)));
                break;
            default:
                PbPushInteger(L, options_, kind, bits);
        }
    }

    [[noreturn]] void Mismatch(const PbType& owner, const PbField& field, const char* at) {
        throw ScriptError("invalid bytes for " + owner.name + " at offset " +
                          std::to_string(at - base) + ": " + Where(field, owner) +
                          " has the wrong wire type");
    }

    lua_State* L;
    PbState& state_;
    const PbOptions& options_;
    int names_ = 0;
    int depth_ = 0;
    std::vector<const PbType*> filling_;
};

}  // namespace

// --- default values -------------------------------------------------------------------

bool PbHasDefault(const PbType& owner, const PbField& field) {
    const PbKind kind = field.kind();
    return !field.repeated && field.oneof < 0 && kind != PbKind::Message && kind != PbKind::Group &&
           !(owner.proto3 && field.presence);
}

void PbPushDefaultValue(lua_State* L, PbState& state, const PbType& owner, const PbField& field) {
    const PbKind kind = field.kind();
    const std::string& text = field.defaultText;
    const bool given = field.hasDefault && !owner.proto3;
    const PbOptions& options = state.options();
    switch (kind) {
        case PbKind::String:
        case PbKind::Bytes:
            if (given)
                lua_pushlstring(L, text.data(), text.size());
            else
                lua_pushliteral(L, "");
            return;
        case PbKind::Bool:
            lua_pushboolean(L, given && text == "true");
            return;
        case PbKind::Double:
        case PbKind::Float:
            lua_pushnumber(L, given ? std::strtod(text.c_str(), nullptr) : 0.0);
            return;
        case PbKind::Enum: {
            const PbEnumValue* value = nullptr;
            if (field.type)
                value = given ? field.type->ValueByName(text)
                        : owner.proto3
                            ? field.type->ValueByNumber(0)
                            : (field.type->values.empty() ? nullptr : &field.type->values[0]);
            if (!value) {
                lua_pushnumber(L, 0);
            } else if (options.enumAsName) {
                lua_pushlstring(L, value->name.data(), value->name.size());
            } else {
                lua_pushnumber(L, value->number);
            }
            return;
        }
        default: {
            uint64_t magnitude = 0;
            bool negative = false;
            uint64_t bits = 0;
            if (given && PbParseInteger(text, magnitude, negative))
                bits = negative ? 0 - magnitude : magnitude;
            PbPushInteger(L, options, kind, bits);
        }
    }
}

void PbEncode(lua_State* L, PbState& state, PbType& type, int index, std::string& out) {
    index = index > 0 ? index : lua_gettop(L) + index + 1;
    BusyScope busy(state);
    Encoder(L, state, out).Message(type, index);
}

void PbDecode(lua_State* L, PbState& state, PbType& type, const char* data, size_t size, int into) {
    into = into >= 0 ? into : lua_gettop(L) + into + 1;
    BusyScope busy(state);
    const int top = lua_gettop(L);
    Decoder decoder(L, state);
    decoder.base = data;
    pbwire::Reader reader{data, data + size};
    decoder.Message(type, reader, into);
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
}

void PbPushDefaults(lua_State* L, PbState& state, PbType& type) {
    if (const int ref = state.SlotRef(type, PbState::Slot::Defaults)) {
        state.PushTable(L);
        lua_rawgeti(L, -1, ref);
        lua_remove(L, -2);
        return;
    }
    EnsureStack(L, 6);
    lua_createtable(L, 0, static_cast<int>(type.fields.size()));
    for (const auto& field : type.fields) {
        if (!PbHasDefault(type, *field))
            continue;
        lua_pushlstring(L, field->name.data(), field->name.size());
        PbPushDefaultValue(L, state, type, *field);
        lua_rawset(L, -3);
    }
    lua_pushvalue(L, -1);
    state.SetSlot(L, type, PbState::Slot::Defaults, true);
}

void PbPushInteger(lua_State* L, const PbOptions& options, PbKind kind, uint64_t bits) {
    if (!Is64(kind)) {
        if (IsSigned(kind))
            lua_pushnumber(L, static_cast<int32_t>(static_cast<uint32_t>(bits)));
        else
            lua_pushnumber(L, static_cast<uint32_t>(bits));
        return;
    }
    const bool negative = IsSigned(kind) && static_cast<int64_t>(bits) < 0;
    const uint64_t magnitude = negative ? 0 - bits : bits;
    const bool asNumber =
        options.int64 == PbOptions::Int64::Number
            ? magnitude <= (uint64_t{1} << 53)
            : (negative ? magnitude <= (uint64_t{1} << 31) : magnitude <= 0xffffffffu);
    if (asNumber) {
        const auto number = static_cast<double>(magnitude);
        lua_pushnumber(L, negative ? -number : number);
        return;
    }
    char text[32];
    char* end = text + sizeof text;
    char* p = end;
    const unsigned base = options.int64 == PbOptions::Int64::HexString ? 16 : 10;
    uint64_t rest = magnitude;
    do {
        *--p = "0123456789abcdef"[rest % base];
        rest /= base;
    } while (rest);
    if (base == 16) {
        *--p = 'x';
        *--p = '0';
    }
    if (negative)
        *--p = '-';
    if (options.int64 != PbOptions::Int64::Number)
        *--p = '#';
    lua_pushlstring(L, p, static_cast<size_t>(end - p));
}

bool PbToInteger(lua_State* L, int index, PbKind kind, uint64_t& bits) {
    const bool isSigned = IsSigned(kind);
    const int width = Is64(kind) ? 64 : 32;
    // The largest magnitudes on each side.
    const uint64_t positive = isSigned ? (uint64_t{1} << (width - 1)) - 1
                                       : (width == 64 ? UINT64_MAX : uint64_t{0xffffffffu});
    const uint64_t negativeLimit = isSigned ? uint64_t{1} << (width - 1) : 0;
    uint64_t magnitude = 0;
    bool negative = false;
    const int type = lua_type(L, index);
    if (type == LUA_TNUMBER) {
        const double number = lua_tonumber(L, index);
        // The common case: a whole number well inside every range.
        if (number >= -2147483648.0 && number <= 2147483647.0) {
            const auto whole = static_cast<int32_t>(number);
            if (static_cast<double>(whole) != number || (whole < 0 && !isSigned))
                return false;
            bits = static_cast<uint64_t>(static_cast<int64_t>(whole));
            return true;
        }
        if (!(std::fabs(number) < 18446744073709551616.0) || number != std::floor(number))
            return false;
        negative = number < 0;
        magnitude = static_cast<uint64_t>(std::fabs(number));
    } else if (type == LUA_TSTRING) {
        size_t size = 0;
        const char* text = lua_tolstring(L, index, &size);
        if (!PbParseInteger({text, size}, magnitude, negative)) {
            // A number written with a fraction or exponent that is still whole.
            char* end = nullptr;
            const double number = std::strtod(text, &end);
            if (end != text + size || size == 0 || !(std::fabs(number) < kTwo53) ||
                number != std::floor(number))
                return false;
            negative = number < 0;
            magnitude = static_cast<uint64_t>(std::fabs(number));
        }
    } else {
        return false;
    }
    if (negative ? magnitude > negativeLimit : magnitude > positive)
        return false;
    bits = negative ? 0 - magnitude : magnitude;
    return true;
}

}  // namespace script
