#pragma once
// One pb state: the schema, the codec options and the Lua side of both (interned field and
// value names, default tables, hooks), kept in a Lua table that the registry anchors. A
// script state has a current pb state; pb.state swaps it for another.

#include <lua.hpp>

#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/script/PbSchema.h"

namespace script {

struct PbOptions {
    enum class Int64 : uint8_t { Number, String, HexString };
    enum class Defaults : uint8_t { Auto, None, Copy, Metatable };
    bool enumAsName = true;
    Int64 int64 = Int64::Number;
    Defaults defaults = Defaults::Auto;
    bool hooks = false;
    bool encodeDefaults = false;
    bool decodeDefaultArray = false;
    bool decodeDefaultMessage = false;
    bool encodeOrder = false;

    // Applies a documented option name; false when there is no such option.
    bool Set(std::string_view name);
};

class PbState {
  public:
    explicit PbState(lua_State* L);
    ~PbState();
    // Drops the Lua table; called from the owner's __gc, before the destructor.
    void Release(lua_State* L);
    PbState(const PbState&) = delete;
    PbState& operator=(const PbState&) = delete;

    PbSchema& schema() { return schema_; }
    PbOptions& options() { return options_; }

    // Pushes the state's Lua table (slots for names, defaults, hooks).
    void PushTable(lua_State* L) const { lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef_); }

    // Loads a set and interns the new names. See PbSchema::Load.
    bool Load(lua_State* L, std::string_view bytes, size_t& position);
    void Clear(lua_State* L);
    bool ClearType(lua_State* L, std::string_view name);

    // Makes sure the type's lookups by interned name are current.
    void PrepareKeys(lua_State* L, PbType& type);

    // Slots of a type in the Lua table: 0 when unset.
    enum class Slot { Defaults, Metatable, Hook, EncodeHook };
    int SlotRef(const PbType& type, Slot slot) const;
    // Replaces a slot with the value on top of the stack (popped; nil unsets it). `made`
    // marks a default table made from the schema rather than given by a script.
    void SetSlot(lua_State* L, const PbType& type, Slot slot, bool made = false);
    // True when a script gave the type's default table (pb.defaults(type, table)).
    bool GivenDefaults(const PbType& type) const;
    // Forgets the default tables made from the schema (options change how they read).
    void DropMadeDefaults(lua_State* L);

    // Encode and decode calls in progress: the schema must not change under them.
    int busy = 0;
    // The buffer of the outermost encode call.
    std::string scratch;

  private:
    int Intern(lua_State* L, const std::string& name);
    void InternType(lua_State* L, PbType& type);
    void ReleaseSlots(lua_State* L, const PbType& type);

    struct Slots {
        int refs[4] = {0, 0, 0, 0};
        bool madeDefaults = false;
    };

    PbSchema schema_;
    PbOptions options_;
    int tableRef_ = LUA_NOREF;
    std::unordered_map<std::string, int> names_;
    std::unordered_map<const PbType*, Slots> slots_;
};

// A decimal or hexadecimal integer as text ("123", "-0x7b", optionally after a '#'), or
// false. `negative` tells the sign apart from the magnitude.
bool PbParseInteger(std::string_view text, uint64_t& magnitude, bool& negative);

}  // namespace script
