#include "platform/script/PbState.h"

#include <cstring>

namespace script {

bool PbOptions::Set(std::string_view name) {
    struct Entry {
        const char* name;
        void (*apply)(PbOptions&);
    };
    static const Entry entries[] = {
        {"enum_as_name", [](PbOptions& o) { o.enumAsName = true; }},
        {"enum_as_value", [](PbOptions& o) { o.enumAsName = false; }},
        {"int64_as_number", [](PbOptions& o) { o.int64 = Int64::Number; }},
        {"int64_as_string", [](PbOptions& o) { o.int64 = Int64::String; }},
        {"int64_as_hexstring", [](PbOptions& o) { o.int64 = Int64::HexString; }},
        {"auto_default_values", [](PbOptions& o) { o.defaults = Defaults::Auto; }},
        {"no_default_values", [](PbOptions& o) { o.defaults = Defaults::None; }},
        {"use_default_values", [](PbOptions& o) { o.defaults = Defaults::Copy; }},
        {"use_default_metatable", [](PbOptions& o) { o.defaults = Defaults::Metatable; }},
        {"enable_hooks", [](PbOptions& o) { o.hooks = true; }},
        {"disable_hooks", [](PbOptions& o) { o.hooks = false; }},
        {"encode_default_values", [](PbOptions& o) { o.encodeDefaults = true; }},
        {"no_encode_default_values", [](PbOptions& o) { o.encodeDefaults = false; }},
        {"decode_default_array", [](PbOptions& o) { o.decodeDefaultArray = true; }},
        {"no_decode_default_array", [](PbOptions& o) { o.decodeDefaultArray = false; }},
        {"decode_default_message", [](PbOptions& o) { o.decodeDefaultMessage = true; }},
        {"no_decode_default_message", [](PbOptions& o) { o.decodeDefaultMessage = false; }},
        {"encode_order", [](PbOptions& o) { o.encodeOrder = true; }},
        {"no_encode_order", [](PbOptions& o) { o.encodeOrder = false; }},
    };
    for (const Entry& entry : entries)
        if (name == entry.name) {
            entry.apply(*this);
            return true;
        }
    return false;
}

PbState::PbState(lua_State* L) {
    lua_newtable(L);
    tableRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

PbState::~PbState() = default;

void PbState::Release(lua_State* L) {
    luaL_unref(L, LUA_REGISTRYINDEX, tableRef_);
    tableRef_ = LUA_NOREF;
}

int PbState::Intern(lua_State* L, const std::string& name) {
    const auto it = names_.find(name);
    if (it != names_.end())
        return it->second;
    PushTable(L);
    lua_pushlstring(L, name.data(), name.size());
    const int ref = luaL_ref(L, -2);
    lua_pop(L, 1);
    names_.emplace(name, ref);
    return ref;
}

void PbState::InternType(lua_State* L, PbType& type) {
    for (auto& field : type.fields)
        if (!field->nameRef)
            field->nameRef = Intern(L, field->name);
    for (PbEnumValue& value : type.values)
        if (!value.nameRef)
            value.nameRef = Intern(L, value.name);
    type.oneofRefs.resize(type.oneofs.size());
    for (size_t i = 0; i < type.oneofs.size(); ++i)
        type.oneofRefs[i] = Intern(L, type.oneofs[i]);
}

bool PbState::Load(lua_State* L, std::string_view bytes, size_t& position) {
    if (!schema_.Load(bytes, position))
        return false;
    for (PbType* type : schema_.Types())
        if (type->keysStale)
            InternType(L, *type);
    // Extensions may have gone into placeholders, which Types() does not list; they
    // are interned when their type is loaded (PrepareKeys).
    DropMadeDefaults(L);
    return true;
}

void PbState::Clear(lua_State* L) {
    schema_.Clear();
    names_.clear();
    slots_.clear();
    luaL_unref(L, LUA_REGISTRYINDEX, tableRef_);
    lua_newtable(L);
    tableRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
}

bool PbState::ClearType(lua_State* L, std::string_view name) {
    PbType* type = schema_.Find(name);
    if (!type)
        return false;
    ReleaseSlots(L, *type);
    schema_.ClearType(name);
    DropMadeDefaults(L);
    return true;
}

void PbState::PrepareKeys(lua_State* L, PbType& type) {
    if (!type.keysStale)
        return;
    InternType(L, type);
    PushTable(L);
    for (auto& field : type.fields) {
        lua_rawgeti(L, -1, field->nameRef);
        field->nameKey = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    type.BuildLookups();
    type.keysStale = false;
}

int PbState::SlotRef(const PbType& type, Slot slot) const {
    const auto it = slots_.find(&type);
    return it == slots_.end() ? 0 : it->second.refs[static_cast<int>(slot)];
}

void PbState::SetSlot(lua_State* L, const PbType& type, Slot slot, bool made) {
    Slots& slots = slots_[&type];
    int& ref = slots.refs[static_cast<int>(slot)];
    PushTable(L);
    lua_insert(L, -2);
    if (ref)
        luaL_unref(L, -2, ref);
    ref = lua_isnil(L, -1) ? 0 : luaL_ref(L, -2);
    if (!ref)
        lua_pop(L, 1);
    lua_pop(L, 1);
    if (slot == Slot::Defaults) {
        slots.madeDefaults = made && ref;
        // The metatable refers to the old default table.
        int& meta = slots.refs[static_cast<int>(Slot::Metatable)];
        if (meta) {
            PushTable(L);
            luaL_unref(L, -1, meta);
            lua_pop(L, 1);
            meta = 0;
        }
    }
}

bool PbState::GivenDefaults(const PbType& type) const {
    const auto it = slots_.find(&type);
    return it != slots_.end() && it->second.refs[static_cast<int>(Slot::Defaults)] &&
           !it->second.madeDefaults;
}

void PbState::DropMadeDefaults(lua_State* L) {
    for (auto& [type, slots] : slots_) {
        if (!slots.madeDefaults)
            continue;
        lua_pushnil(L);
        SetSlot(L, *type, Slot::Defaults);
    }
}

void PbState::ReleaseSlots(lua_State* L, const PbType& type) {
    for (const Slot slot : {Slot::Defaults, Slot::Metatable, Slot::Hook, Slot::EncodeHook}) {
        lua_pushnil(L);
        SetSlot(L, type, slot);
    }
    slots_.erase(&type);
}

bool PbParseInteger(std::string_view text, uint64_t& magnitude, bool& negative) {
    if (!text.empty() && text.front() == '#')
        text.remove_prefix(1);
    negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+'))
        text.remove_prefix(1);
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return false;
    uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        if (value > (UINT64_MAX - digit) / base)
            return false;
        value = value * base + digit;
    }
    magnitude = value;
    return true;
}

}  // namespace script
