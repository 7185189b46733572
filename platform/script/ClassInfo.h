#pragma once
// The per-state record of one bound class and the registry of all of them. Used by
// the binding builders and the object conversions; bindings code rarely needs it.

#include <lua.hpp>

#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/script/ObjectBox.h"

namespace script::detail {

class ClassRegistry;
struct OverloadSet;
struct Signature;

// How a member reaches scripts: the table its script function is stored in.
enum class MemberRole {
    Method,        // obj:name(...)
    Getter,        // obj.name
    Setter,        // obj.name = v
    Static,        // X.name(...), New included
    StaticGetter,  // X.name (static properties and constants)
    StaticSetter,  // X.name = v
    Raw,           // X.name(...), hand-written: no recorded signature
    Call,          // X(...), the class table called
};

// One bound member in the order of registration; `set` is null for Raw.
struct MemberInfo {
    std::string name;
    MemberRole role;
    const OverloadSet* set;
    std::string doc;  // one line of hover text for the stubs (see ClassBuilder::Doc)
};

struct ClassInfo {
    std::string name;  // qualified script name, e.g. "Tessel.MainThreadRun"
    int typeId = -1;
    ClassRegistry* registry = nullptr;

    // The bound base: its type id and the pointer adjustment from this class to it.
    int baseTypeId = -1;
    void* (*toBase)(void*) = nullptr;

    // Lifetime. Owned objects are deleted with their userdata; engine objects keep a weak
    // handle in the box so a destroyed one is refused.
    void (*deleteObject)(void* object) = nullptr;
    void (*initWeak)(unsigned char* slot, void* object) = nullptr;
    bool (*weakAlive)(const unsigned char* slot) = nullptr;
    void (*destroyWeak)(unsigned char* slot) = nullptr;
    bool (*equals)(const void* a, const void* b) = nullptr;  // __eq when set
    std::string (*describe)(const void* object) = nullptr;   // __tostring text when set

    // Registry references to the Lua-side tables.
    int classTableRef = LUA_NOREF;  // the script-visible table (statics, New)
    // The instance side, LUA_NOREF until built (see BuildInstanceTables).
    int metatableRef = LUA_NOREF;  // metatable of instances
    int methodsRef = LUA_NOREF;    // instance methods by name
    int gettersRef = LUA_NOREF;    // instance property getters by name
    int settersRef = LUA_NOREF;    // instance property setters by name
    // LUA_NOREF until the class has a static property.
    int staticGettersRef = LUA_NOREF;  // static properties and constants by name
    int staticSettersRef = LUA_NOREF;

    bool library = false;             // a static class: a table of functions
    std::vector<MemberInfo> members;  // for type stubs and the API reference

    // The bound base class, once it is registered.
    const ClassInfo* Base() const;
};

// The class with this type id among cls and its bases, or null: how a bound call finds
// its object's class without reading it from the function.
inline const ClassInfo* ClassOfType(const ClassInfo* cls, int typeId) {
    for (; cls; cls = cls->Base())
        if (cls->typeId == typeId)
            return cls;
    return nullptr;
}

// The Lua type of a parameter or result as the binding builders record it, for error
// messages and for generated type stubs: a Lua type name ("string", "number",
// "boolean", "function", "table", "any", "Vector3"...) or a bound class, named once it
// is registered.
struct LuaType {
    std::string name;       // empty for a bound class
    int classTypeId = -1;   // the bound class (see TypeId)
    bool optional = false;  // nil is accepted (or returned)
    // What the stubs can say beyond the name: the element type of a sequence ("table"),
    // the parameters and result of a callback ("function").
    std::shared_ptr<const LuaType> element;
    std::shared_ptr<const Signature> callback;
    int delegateTypeId = -1;  // a callback result comes back as this bound class
};

// What one overload takes and gives, in Lua terms.
struct Signature {
    bool hasSelf = false;          // a method: the object comes before `params`
    std::vector<LuaType> params;   // the Lua arguments after the object
    std::vector<LuaType> results;  // none or one
    // Parameter names where the registration gives them (see ClassBuilder::Params).
    std::vector<std::string> paramNames;
};

// One overload of a script-callable function.
struct OverloadBase {
    virtual ~OverloadBase() = default;
    int arity = 0;  // number of Lua arguments, self included
    Signature signature;
    // Converts the arguments and calls when they match (returns the number of results);
    // returns -1 without calling when they do not. `strict`: see Arg in Invoke.h.
    virtual int TryCall(lua_State* L, bool strict) const = 0;
    // For the error of a call that matched no overload: the stack index of the first
    // argument that does not convert to its parameter (self included), 0 when every
    // argument given does. Converts without calling.
    virtual int Mismatch(lua_State* L, bool strict) const = 0;
    // The script function of a set made of this overload alone: the same checks and
    // errors as the general one, without choosing among overloads. Upvalue 1 is a
    // full userdata holding a SoleOverload.
    lua_CFunction soleEntry = nullptr;
};

enum class CallKind { Method, Constructor, Setter };

struct OverloadSet {
    std::string qualifiedName;  // "Tessel.X.Foo" (or "Tessel.X" for constructors)
    CallKind kind = CallKind::Method;
    std::vector<std::unique_ptr<OverloadBase>> overloads;
    // A script function made at compile time for exactly these overloads (functions
    // given as template arguments), used instead of the general one; its upvalue is a
    // SoleOverload without an overload.
    lua_CFunction fixedEntry = nullptr;
};

// An enumeration with its members in the order of registration.
struct EnumInfo {
    std::string name;
    std::vector<std::pair<std::string, double>> values;
};

// What a single-overload (or fixed) script function reaches through its upvalue.
struct SoleOverload {
    const OverloadSet* set;
    const OverloadBase* overload;
};

// The upvalue of the running single-overload function. A full userdata rather than a
// light one: reading it back is cheaper.
inline const SoleOverload& SoleOverloadUpvalue(lua_State* L) {
    return *static_cast<const SoleOverload*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// The text of a type ("string", "Tessel.AssetInfo", "string?") and of a signature's
// parameters ("(string, number, function)"); a class not registered reads "object".
std::string DescribeType(const ClassRegistry& registry, const LuaType& type);
std::string DescribeParams(const ClassRegistry& registry, const Signature& signature);

// Pushes the error message of a call that matches no overload of set: the caller's
// "file:line:", the failure text with what the closest overload found wrong (the
// argument, counted without self, what it expects and what was passed; or a method
// called with '.'), and a line listing the accepted signatures, the closest first.
void PushNoMatchMessage(lua_State* L, const OverloadSet& set);
// Pushes text as a script error of a bound call: prefixed by the "file:line:" of the
// nearest calling script line (past metamethods and other C functions), as Lua's own
// errors are.
void PushCallError(lua_State* L, const char* text, std::size_t length);

class ClassRegistry {
  public:
    // Finds or creates the class for typeId; the first call fixes its script name.
    ClassInfo& Declare(int typeId, const std::type_info& type, const std::string& name);
    ClassInfo* Find(int typeId) const;
    ClassInfo* Find(const std::type_info& type) const;
    ClassInfo* FindByName(const std::string& name) const;

    OverloadSet& NewOverloadSet(std::string qualifiedName, CallKind kind);
    // Every script function made so far with its overloads' signatures, in the order of
    // registration (e.g. for writing type stubs of the bound API).
    const std::vector<std::unique_ptr<OverloadSet>>& overloadSets() const { return overloadSets_; }
    // Every class and library, and every enumeration, in the order of registration.
    const std::vector<std::unique_ptr<ClassInfo>>& classes() const { return classes_; }
    EnumInfo& NewEnum(const std::string& name);
    const std::vector<std::unique_ptr<EnumInfo>>& enums() const { return enums_; }
    // The parameter names of a callback type (by its delegate type id), for the stubs of
    // every parameter of that type that names none itself.
    void NameCallbackParams(int delegateTypeId, std::vector<std::string> names) {
        callbackParamNames_[delegateTypeId] = std::move(names);
    }
    const std::vector<std::string>* CallbackParamNames(int delegateTypeId) const {
        const auto found = callbackParamNames_.find(delegateTypeId);
        return found == callbackParamNames_.end() ? nullptr : &found->second;
    }

  private:
    std::vector<std::unique_ptr<ClassInfo>> classes_;
    std::vector<ClassInfo*> byTypeId_;
    std::unordered_map<std::type_index, ClassInfo*> byType_;
    std::vector<std::unique_ptr<OverloadSet>> overloadSets_;
    std::vector<std::unique_ptr<EnumInfo>> enums_;
    std::unordered_map<int, std::vector<std::string>> callbackParamNames_;
};

// Pushes a C closure that calls the overload set (choosing by count and types of the
// arguments; no match raises the "invalid arguments" error; a C++ exception becomes a
// script error). The set must be complete: overloads added later are not seen by a
// set of one, which calls its overload directly.
void PushOverloadSet(lua_State* L, const OverloadSet& set);
// The same, ignoring the first argument (for __call on a class table).
void PushOverloadSetDroppingFirst(lua_State* L, const OverloadSet& set);

// Builds the instance side of cls and its bases (method, getter and setter tables, the
// metatable of objects) unless built: classes get it when their first object is pushed.
void BuildInstanceTables(lua_State* L, ClassInfo& cls);

// Metamethods of instance metatables.
int BoxGc(lua_State* L);
int BoxToString(lua_State* L);
int BoxEquals(lua_State* L);

}  // namespace script::detail
