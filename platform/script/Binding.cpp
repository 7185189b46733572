#include "platform/script/Binding.h"

#include <cstring>
#include <string_view>

namespace script::detail {
namespace {

char classNamesKey;  // registry: class table -> qualified name

// __index of instances: methods, then getters, then the base classes (C fallback).
constexpr const char* kInstanceIndex = R"(
local methods, getters, fallback = ...
return function(self, key)
  local m = methods[key]
  if m ~= nil then return m end
  local g = getters[key]
  if g ~= nil then return g(self) end
  return fallback(self, key)
end)";

constexpr const char* kInstanceNewIndex = R"(
local setters, fallback = ...
return function(self, key, value)
  local s = setters[key]
  if s ~= nil then return s(self, value) end
  return fallback(self, key, value)
end)";

constexpr const char* kStaticIndex = R"(
local getters, fallback = ...
return function(class, key)
  local g = getters[key]
  if g ~= nil then return g() end
  return fallback(class, key)
end)";

constexpr const char* kStaticNewIndex = R"(
local setters, fallback = ...
return function(class, key, value)
  local s = setters[key]
  if s ~= nil then return s(value) end
  return fallback(class, key, value)
end)";

int NewTable(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void PushRef(lua_State* L, int ref) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

// Calls the chunk `source` with the values on top of the stack (popped); leaves the
// function it returns. Each source is compiled once per state and kept in the registry
// under its address: every class needs the same four accessors.
void MakeAccessor(lua_State* L, const char* source, int upvalues) {
    lua_pushlightuserdata(L, const_cast<char*>(source));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1);
        if (luaL_loadstring(L, source) != 0)
            lua_error(L);
        lua_pushlightuserdata(L, const_cast<char*>(source));
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    lua_insert(L, -upvalues - 1);
    lua_call(L, upvalues, 1);
}

const ClassInfo* InfoUpvalue(lua_State* L) {
    return static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// A base registered after the first object of a derived class has no instance tables yet.
const ClassInfo* BuiltBase(lua_State* L, const ClassInfo* cls) {
    const ClassInfo* base = cls->Base();
    if (base && base->metatableRef == LUA_NOREF)
        BuildInstanceTables(L, const_cast<ClassInfo&>(*base));
    return base;
}

// Looks `key` (at index 2) up in the table `ref`; leaves the value (maybe nil).
void RawField(lua_State* L, int ref) {
    if (ref == LUA_NOREF) {  // a table made on demand, not made yet
        lua_pushnil(L);
        return;
    }
    PushRef(L, ref);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void CacheField(lua_State* L, int ref) {
    PushRef(L, ref);
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Instance members of the bases: found methods and getters are cached in the class.
int InstanceIndexFallback(lua_State* L) {
    const ClassInfo* info = InfoUpvalue(L);
    for (const ClassInfo* base = BuiltBase(L, info); base; base = BuiltBase(L, base)) {
        RawField(L, base->methodsRef);
        if (!lua_isnil(L, -1)) {
            CacheField(L, info->methodsRef);
            return 1;
        }
        lua_pop(L, 1);
        RawField(L, base->gettersRef);
        if (!lua_isnil(L, -1)) {
            CacheField(L, info->gettersRef);
            lua_pushvalue(L, 1);
            lua_call(L, 1, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

// True when a getter for key exists in cls or a base (the member is read-only then).
bool HasGetter(lua_State* L, const ClassInfo* info, int getterRefOffset) {
    for (const ClassInfo* cls = info; cls; cls = cls->Base()) {
        RawField(L, getterRefOffset == 0 ? cls->gettersRef : cls->staticGettersRef);
        const bool found = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (found)
            return true;
    }
    return false;
}

int InstanceNewIndexFallback(lua_State* L) {
    const ClassInfo* info = InfoUpvalue(L);
    for (const ClassInfo* base = BuiltBase(L, info); base; base = BuiltBase(L, base)) {
        RawField(L, base->settersRef);
        if (!lua_isnil(L, -1)) {
            CacheField(L, info->settersRef);
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return 0;
        }
        lua_pop(L, 1);
    }
    const char* key = lua_tostring(L, 2);
    if (HasGetter(L, info, 0))
        return luaL_error(L, "cannot write read-only member %s.%s", info->name.c_str(), key);
    return luaL_error(L, "cannot write unknown member %s.%s", info->name.c_str(), key ? key : "?");
}

// Statics of the bases: raw fields of their class tables, then their static getters. A
// base's New is not inherited: it would make a base object.
int StaticIndexFallback(lua_State* L) {
    const ClassInfo* info = InfoUpvalue(L);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    const bool isNew = key && std::strcmp(key, "New") == 0;
    for (const ClassInfo* base = info->Base(); base; base = base->Base()) {
        if (!isNew) {
            RawField(L, base->classTableRef);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
        }
        RawField(L, base->staticGettersRef);
        if (!lua_isnil(L, -1)) {
            lua_call(L, 0, 1);
            return 1;
        }
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

int StaticNewIndexFallback(lua_State* L) {
    const ClassInfo* info = InfoUpvalue(L);
    for (const ClassInfo* base = info->Base(); base; base = base->Base()) {
        RawField(L, base->staticSettersRef);
        if (!lua_isnil(L, -1)) {
            lua_pushvalue(L, 3);
            lua_call(L, 1, 0);
            return 0;
        }
        lua_pop(L, 1);
    }
    if (HasGetter(L, info, 1))
        return luaL_error(L, "cannot write read-only member %s.%s", info->name.c_str(),
                          lua_tostring(L, 2));
    lua_rawset(L, 1);
    return 0;
}

int ClassToString(lua_State* L) {
    lua_pushstring(L, InfoUpvalue(L)->name.c_str());
    return 1;
}

// Pushes the table at the dotted path, creating missing tables; the last part is
// returned in `leaf` and the parent table is left on the stack.
void PushParentTable(lua_State* L, const std::string& name, std::string& leaf) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', start)) {
        const std::string part = name.substr(start, dot - start);
        lua_getfield(L, -1, part.c_str());
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushvalue(L, -1);
            lua_setfield(L, -3, part.c_str());
        }
        lua_remove(L, -2);
        start = dot + 1;
    }
    leaf = name.substr(start);
}

// Finds or creates the table at the dotted path; returns a registry reference to it.
int PublishTable(lua_State* L, const std::string& name) {
    std::string leaf;
    PushParentTable(L, name, leaf);
    lua_getfield(L, -1, leaf.c_str());
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, leaf.c_str());
    }
    lua_remove(L, -2);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void RememberClassName(lua_State* L, int classTableRef, const std::string& name) {
    lua_pushlightuserdata(L, &classNamesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushlightuserdata(L, &classNamesKey);
        lua_pushvalue(L, -2);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    PushRef(L, classTableRef);
    lua_pushlstring(L, name.data(), name.size());
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

void SetCFunctionField(lua_State* L, const char* field, lua_CFunction function) {
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, field);
}

void SetClosureField(lua_State* L, const char* field, lua_CFunction function,
                     const ClassInfo* info) {
    lua_pushlightuserdata(L, const_cast<ClassInfo*>(info));
    lua_pushcclosure(L, function, 1);
    lua_setfield(L, -2, field);
}

int IntToEnum(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER)
        return luaL_error(L, "IntToEnum expects a number");
    lua_pushnil(L);
    while (lua_next(L, lua_upvalueindex(1)) != 0) {
        if (lua_rawequal(L, -1, 1))
            return 1;
        lua_pop(L, 1);
    }
    lua_pushnil(L);
    return 1;
}

int EnumNewIndex(lua_State* L) {
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "?";
    return luaL_error(L, "cannot write read-only member %s.%s",
                      lua_tostring(L, lua_upvalueindex(1)), key);
}

// The callback a plain script function parameter is called with, as its registration
// describes it: "name: type" per parameter ("table?" optional), "name" alone any.
std::shared_ptr<const Signature> DescribedCallback(const std::vector<std::string>& params) {
    auto callback = std::make_shared<Signature>();
    for (const std::string& param : params) {
        const std::size_t colon = param.find(':');
        LuaType type{"any"};
        if (colon != std::string::npos) {
            type.name = param.substr(param.find_first_not_of(' ', colon + 1));
            if (type.name.ends_with('?')) {
                type.name.pop_back();
                type.optional = true;
            }
        }
        callback->params.push_back(std::move(type));
        callback->paramNames.push_back(param.substr(0, colon));
    }
    return callback;
}

// Names a signature's parameters, and those of its callbacks where given: a typed one
// (engine::Callback) keeps its types, a plain function takes the described ones.
void NameSignature(Signature& signature, std::initializer_list<ParamName> names) {
    signature.paramNames.clear();
    std::size_t index = 0;
    for (const ParamName& name : names) {
        signature.paramNames.push_back(name.name);
        if (index < signature.params.size() && !name.callbackNames.empty()) {
            LuaType& param = signature.params[index];
            if (param.callback) {
                auto named = std::make_shared<Signature>(*param.callback);
                named->paramNames.clear();
                for (const std::string& callbackName : name.callbackNames)
                    named->paramNames.push_back(callbackName.substr(0, callbackName.find(':')));
                param.callback = std::move(named);
            } else if (param.name == "function") {
                param.callback = DescribedCallback(name.callbackNames);
            }
        }
        ++index;
    }
}

}  // namespace

// The instance side of a class: its method, getter and setter tables filled from the
// recorded members, and the metatable of its objects. Built when the first object of the
// class (or of a class derived from it) reaches Lua, since most bound classes never have
// one in a given run; members added later are stored directly.
void BuildInstanceTables(lua_State* L, ClassInfo& info) {
    if (info.metatableRef != LUA_NOREF)
        return;
    info.methodsRef = NewTable(L);
    info.gettersRef = NewTable(L);
    info.settersRef = NewTable(L);
    for (const MemberInfo& member : info.members) {
        const int ref = member.role == MemberRole::Method   ? info.methodsRef
                        : member.role == MemberRole::Getter ? info.gettersRef
                        : member.role == MemberRole::Setter ? info.settersRef
                                                            : LUA_NOREF;
        if (ref == LUA_NOREF)
            continue;
        PushRef(L, ref);
        PushOverloadSet(L, *member.set);
        lua_setfield(L, -2, member.name.c_str());
        lua_pop(L, 1);
    }

    lua_newtable(L);
    PushRef(L, info.methodsRef);
    PushRef(L, info.gettersRef);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceIndexFallback, 1);
    MakeAccessor(L, kInstanceIndex, 3);
    lua_setfield(L, -2, "__index");
    PushRef(L, info.settersRef);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, InstanceNewIndexFallback, 1);
    MakeAccessor(L, kInstanceNewIndex, 2);
    lua_setfield(L, -2, "__newindex");
    SetCFunctionField(L, "__gc", BoxGc);
    SetCFunctionField(L, "__tostring", BoxToString);
    if (info.equals || !info.library)
        SetCFunctionField(L, "__eq", BoxEquals);
    lua_pushlstring(L, info.name.data(), info.name.size());
    lua_setfield(L, -2, "__name");
    info.metatableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    // Lookups that miss fall back to the bases: give them their tables too.
    if (ClassInfo* base = info.baseTypeId >= 0 ? info.registry->Find(info.baseTypeId) : nullptr)
        BuildInstanceTables(L, *base);
}

Registration::Registration(LuaState& state, const std::string& name, int typeId,
                           const std::type_info& type, bool library)
    : state_(state), info_(&state.classes().Declare(typeId, type, name)) {
    if (info_->classTableRef != LUA_NOREF)
        return;
    lua_State* L = state.L();
    ClassInfo& info = *info_;
    info.library = library;
    info.classTableRef = PublishTable(L, name);
    RememberClassName(L, info.classTableRef, name);

    // The class table's metatable: __tostring; statics of bases and static properties
    // once the class has any (see AddStaticAccessors).
    lua_newtable(L);
    if (!library)
        SetClosureField(L, "__tostring", ClassToString, &info);
    PushRef(L, info.classTableRef);
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    lua_pop(L, 2);
}

// Gives the class table __index and __newindex for static properties and the statics
// of bases: made on the first static property, since most classes have none (a class
// with a base and no static property has the bases' fallbacks alone, see SetBase).
void Registration::AddStaticAccessors() {
    ClassInfo& info = *info_;
    if (info.staticGettersRef != LUA_NOREF)
        return;
    lua_State* L = state_.L();
    info.staticGettersRef = NewTable(L);
    info.staticSettersRef = NewTable(L);
    PushRef(L, info.classTableRef);
    lua_getmetatable(L, -1);
    PushRef(L, info.staticGettersRef);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, StaticIndexFallback, 1);
    MakeAccessor(L, kStaticIndex, 2);
    lua_setfield(L, -2, "__index");
    PushRef(L, info.staticSettersRef);
    lua_pushlightuserdata(L, &info);
    lua_pushcclosure(L, StaticNewIndexFallback, 1);
    MakeAccessor(L, kStaticNewIndex, 2);
    lua_setfield(L, -2, "__newindex");
    lua_pop(L, 2);
}

void Registration::SetBase(int baseTypeId, void* (*toBase)(void*)) {
    info_->baseTypeId = baseTypeId;
    info_->toBase = toBase;
    if (info_->staticGettersRef != LUA_NOREF)
        return;  // the accessors fall back to the bases already
    // Statics of bases only: the fallbacks alone, until the class has static properties.
    lua_State* L = state_.L();
    PushRef(L, info_->classTableRef);
    lua_getmetatable(L, -1);
    SetClosureField(L, "__index", StaticIndexFallback, info_);
    SetClosureField(L, "__newindex", StaticNewIndexFallback, info_);
    lua_pop(L, 2);
}

OverloadSet& Registration::NewSet(const std::string& member, CallKind kind) {
    const std::string_view leaf =
        kind == CallKind::Constructor ? std::string_view("New") : std::string_view(member);
    std::string qualified;
    qualified.reserve(info_->name.size() + 1 + leaf.size());
    qualified.append(info_->name).append(1, '.').append(leaf);
    return state_.classes().NewOverloadSet(std::move(qualified), kind);
}

void Registration::StoreIn(int tableRef, const std::string& member, const OverloadSet& set) {
    lua_State* L = state_.L();
    PushRef(L, tableRef);
    PushOverloadSet(L, set);
    lua_setfield(L, -2, member.c_str());
    lua_pop(L, 1);
}

void Registration::Record(const std::string& member, MemberRole role, const OverloadSet* set) {
    // New is stored again with each constructor added: the record keeps one entry.
    for (MemberInfo& known : info_->members) {
        if (known.role == role && known.name == member) {
            known.set = set;
            return;
        }
    }
    info_->members.push_back({member, role, set, {}});
}

void Registration::AddMethod(const std::string& member, const OverloadSet& set) {
    if (info_->metatableRef != LUA_NOREF)
        StoreIn(info_->methodsRef, member, set);
    Record(member, MemberRole::Method, &set);
}
void Registration::AddGetter(const std::string& member, const OverloadSet& set) {
    if (info_->metatableRef != LUA_NOREF)
        StoreIn(info_->gettersRef, member, set);
    Record(member, MemberRole::Getter, &set);
}
void Registration::AddSetter(const std::string& member, const OverloadSet& set) {
    if (info_->metatableRef != LUA_NOREF)
        StoreIn(info_->settersRef, member, set);
    Record(member, MemberRole::Setter, &set);
}
void Registration::AddStatic(const std::string& member, const OverloadSet& set) {
    StoreIn(info_->classTableRef, member, set);
    Record(member, MemberRole::Static, &set);
}
void Registration::AddStaticGetter(const std::string& member, const OverloadSet& set) {
    AddStaticAccessors();
    StoreIn(info_->staticGettersRef, member, set);
    Record(member, MemberRole::StaticGetter, &set);
}
void Registration::AddStaticSetter(const std::string& member, const OverloadSet& set) {
    AddStaticAccessors();
    StoreIn(info_->staticSettersRef, member, set);
    Record(member, MemberRole::StaticSetter, &set);
}

void Registration::AddRawStatic(const std::string& member, lua_CFunction function) {
    lua_State* L = state_.L();
    PushRef(L, info_->classTableRef);
    lua_pushcfunction(L, function);
    lua_setfield(L, -2, member.c_str());
    lua_pop(L, 1);
    Record(member, MemberRole::Raw, nullptr);
}

void Registration::SetCallHandler(const OverloadSet& set) {
    lua_State* L = state_.L();
    PushRef(L, info_->classTableRef);
    lua_getmetatable(L, -1);
    PushOverloadSetDroppingFirst(L, set);
    lua_setfield(L, -2, "__call");
    lua_pop(L, 2);
    Record("__call", MemberRole::Call, &set);
}

void Registration::NameParams(std::initializer_list<ParamName> names) {
    if (info_->members.empty() || info_->members.back().set == nullptr)
        return;
    // Getters and setters of one property share the names; so do overloads of a set.
    const std::string& member = info_->members.back().name;
    for (const MemberInfo& known : info_->members) {
        if (known.name != member || known.set == nullptr)
            continue;
        for (const auto& overload : known.set->overloads)
            NameSignature(overload->signature, names);
    }
}

void Registration::Describe(const char* text) {
    if (info_->members.empty())
        return;
    const std::string& member = info_->members.back().name;  // names are not changed here
    for (MemberInfo& known : info_->members)
        if (known.name == member)
            known.doc = text;
}

int CreateEnumTable(LuaState& state, const std::string& name) {
    lua_State* L = state.L();
    const int enumRef = PublishTable(L, name);
    lua_newtable(L);  // the values
    PushRef(L, enumRef);
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, IntToEnum, 1);
    lua_setfield(L, -2, "IntToEnum");
    lua_createtable(L, 0, 2);
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "__index");
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcclosure(L, EnumNewIndex, 1);
    lua_setfield(L, -2, "__newindex");
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, enumRef);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

void AddEnumValue(LuaState& state, int valuesRef, const std::string& member, double value) {
    lua_State* L = state.L();
    PushRef(L, valuesRef);
    lua_pushnumber(L, value);
    lua_setfield(L, -2, member.c_str());
    lua_pop(L, 1);
}

}  // namespace script::detail

namespace script {

LibraryBuilder::LibraryBuilder(LuaState& state, const std::string& qualifiedName)
    : reg_(state, qualifiedName, detail::NextTypeId(), typeid(LibraryBuilder), true) {}

TypeName Stack<TypeName>::Get(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING)
        return TypeName{lua_tostring(L, index)};
    if (lua_istable(L, index)) {
        lua_pushlightuserdata(L, &detail::classNamesKey);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (lua_istable(L, -1)) {
            lua_pushvalue(L, index < 0 ? index - 1 : index);
            lua_rawget(L, -2);
            if (lua_type(L, -1) == LUA_TSTRING) {
                TypeName type{lua_tostring(L, -1)};
                lua_pop(L, 2);
                return type;
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    throw ScriptError("expected a class or a class name");
}

bool Stack<TypeName>::Is(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING)
        return true;
    if (!lua_istable(L, index))
        return false;
    lua_pushlightuserdata(L, &detail::classNamesKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool known = false;
    if (lua_istable(L, -1)) {
        lua_pushvalue(L, index < 0 ? index - 1 : index);
        lua_rawget(L, -2);
        known = lua_type(L, -1) == LUA_TSTRING;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return known;
}

}  // namespace script
