#include "platform/script/ClassInfo.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/script/LuaState.h"

namespace script::detail {
namespace {

char cacheKey;

ClassRegistry* RegistryOf(lua_State* L) {
    LuaState* state = LuaState::From(L);
    return state ? &state->classes() : nullptr;
}

// Pushes the weak-valued table that maps object addresses to their userdata.
void PushObjectCache(lua_State* L) {
    lua_pushlightuserdata(L, &cacheKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, &cacheKey);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

bool BoxAlive(const ObjectBox* box) {
    return box->object && (!box->cls->weakAlive || box->cls->weakAlive(box->weak));
}

// The box's object as target's type without checking that it is alive.
void* CastUnchecked(const ObjectBox* box, const ClassInfo* target) {
    void* object = box->object;
    for (const ClassInfo* cls = box->cls; cls; cls = cls->Base()) {
        if (cls == target)
            return object;
        if (!cls->toBase)
            return nullptr;
        object = cls->toBase(object);
    }
    return nullptr;
}

const OverloadSet& SetUpvalue(lua_State* L) {
    return **static_cast<const OverloadSet* const*>(lua_touserdata(L, lua_upvalueindex(1)));
}

int CallOverloadSet(lua_State* L) {
    const OverloadSet& set = SetUpvalue(L);
    {
        try {
            const int argc = lua_gettop(L);
            const bool strict = set.overloads.size() > 1;
            for (const auto& overload : set.overloads) {
                if (overload->arity != argc)
                    continue;
                const int results = overload->TryCall(L, strict);
                if (results >= 0)
                    return results;
            }
            PushNoMatchMessage(L, set);
        } catch (const LuaException& error) {
            // A script error from further in: it has its position already.
            lua_pushstring(L, error.message().c_str());
        } catch (const std::exception& error) {
            PushCallError(L, error.what(), std::strlen(error.what()));
        }
    }
    // Every C++ object of the call is gone; only the message remains on the Lua stack.
    return lua_error(L);
}

int CallDroppingFirst(lua_State* L) {
    lua_remove(L, 1);
    return CallOverloadSet(L);
}

}  // namespace

int NextTypeId() {
    static std::atomic<int> next{0};
    return next.fetch_add(1);
}

const ClassInfo* ClassInfo::Base() const {
    return baseTypeId >= 0 ? registry->Find(baseTypeId) : nullptr;
}

ClassInfo& ClassRegistry::Declare(int typeId, const std::type_info& type, const std::string& name) {
    if (ClassInfo* existing = Find(typeId))
        return *existing;
    auto info = std::make_unique<ClassInfo>();
    info->name = name;
    info->typeId = typeId;
    info->registry = this;
    if (byTypeId_.size() <= static_cast<std::size_t>(typeId))
        byTypeId_.resize(typeId + 1, nullptr);
    byTypeId_[typeId] = info.get();
    byType_[std::type_index(type)] = info.get();
    classes_.push_back(std::move(info));
    return *classes_.back();
}

ClassInfo* ClassRegistry::Find(int typeId) const {
    return typeId >= 0 && static_cast<std::size_t>(typeId) < byTypeId_.size() ? byTypeId_[typeId]
                                                                              : nullptr;
}

ClassInfo* ClassRegistry::Find(const std::type_info& type) const {
    const auto found = byType_.find(std::type_index(type));
    return found == byType_.end() ? nullptr : found->second;
}

ClassInfo* ClassRegistry::FindByName(const std::string& name) const {
    for (const auto& info : classes_)
        if (info->name == name)
            return info.get();
    return nullptr;
}

OverloadSet& ClassRegistry::NewOverloadSet(std::string qualifiedName, CallKind kind) {
    auto set = std::make_unique<OverloadSet>();
    set->qualifiedName = std::move(qualifiedName);
    set->kind = kind;
    overloadSets_.push_back(std::move(set));
    return *overloadSets_.back();
}

EnumInfo& ClassRegistry::NewEnum(const std::string& name) {
    enums_.push_back(std::make_unique<EnumInfo>(EnumInfo{name, {}}));
    return *enums_.back();
}

std::string DescribeType(const ClassRegistry& registry, const LuaType& type) {
    std::string text = type.name;
    if (type.classTypeId >= 0) {
        const ClassInfo* cls = registry.Find(type.classTypeId);
        text = cls ? cls->name : "object";
    }
    return type.optional ? text + "?" : text;
}

std::string DescribeParams(const ClassRegistry& registry, const Signature& signature) {
    std::string text = "(";
    for (std::size_t i = 0; i < signature.params.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += DescribeType(registry, signature.params[i]);
    }
    return text + ")";
}

namespace {

// Pushes "file:line: " of the nearest function on the call stack that runs a script
// line, or "" when none does.
void PushWhere(lua_State* L) {
    lua_Debug frame;
    for (int level = 1; lua_getstack(L, level, &frame) != 0; ++level) {
        lua_getinfo(L, "Sl", &frame);
        if (frame.currentline > 0) {
            lua_pushfstring(L, "%s:%d: ", frame.short_src, frame.currentline);
            return;
        }
    }
    lua_pushliteral(L, "");
}

constexpr std::size_t kExcerptBytes = 40;

std::string QuotedExcerpt(const char* text, std::size_t length) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < length && i < kExcerptBytes; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            quoted += escaped;
        } else {
            quoted += static_cast<char>(c);
        }
    }
    return quoted + (length > kExcerptBytes ? "\"..." : "\"");
}

// What was passed at index, for an error: its type and, for plain values, the value.
std::string DescribeArgument(lua_State* L, int index) {
    switch (lua_type(L, index)) {
        case LUA_TNONE:
            return "nothing";
        case LUA_TSTRING: {
            std::size_t length = 0;
            const char* text = lua_tolstring(L, index, &length);
            return "string (" + QuotedExcerpt(text, length) + ")";
        }
        case LUA_TNUMBER: {
            char number[32];
            std::snprintf(number, sizeof number, "%.14g", lua_tonumber(L, index));
            return std::string("number (") + number + ")";
        }
        case LUA_TBOOLEAN:
            return lua_toboolean(L, index) ? "boolean (true)" : "boolean (false)";
        case LUA_TUSERDATA:
            if (const ObjectBox* box = ToBox(L, index))
                return BoxAlive(box) ? box->cls->name : "a destroyed " + box->cls->name;
            return "userdata";
        default:
            return lua_typename(L, lua_type(L, index));
    }
}

// How far an overload got with the arguments given: the same count first, then the
// number of leading arguments that convert.
struct Closeness {
    const OverloadBase* overload;
    int mismatch;  // see OverloadBase::Mismatch
    int score;
};

std::vector<Closeness> RankOverloads(lua_State* L, const OverloadSet& set) {
    const int given = lua_gettop(L);
    const bool strict = set.overloads.size() > 1;
    std::vector<Closeness> ranked;
    for (const auto& overload : set.overloads) {
        const int mismatch = overload->Mismatch(L, strict);
        const int converted = mismatch == 0 ? std::min(given, overload->arity) : mismatch - 1;
        ranked.push_back(
            {overload.get(), mismatch, (overload->arity == given ? 1 << 16 : 0) + converted});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Closeness& a, const Closeness& b) { return a.score > b.score; });
    return ranked;
}

// The class part of "Tessel.X.Foo".
std::string OwnerName(const OverloadSet& set) {
    const std::size_t dot = set.qualifiedName.rfind('.');
    return dot == std::string::npos ? set.qualifiedName : set.qualifiedName.substr(0, dot);
}

// What the closest overload found wrong, in words ("" when nothing can be said).
std::string Fault(lua_State* L, const ClassRegistry* registry, const OverloadSet& set,
                  const Closeness& closest) {
    const Signature& signature = closest.overload->signature;
    const int given = lua_gettop(L);
    const int self = signature.hasSelf ? 1 : 0;
    if (self == 1 && (given == 0 || closest.mismatch == 1)) {
        if (given == closest.overload->arity - 1)
            return "called with '.': use ':'";
        return "self: expected " + OwnerName(set) + ", got " + DescribeArgument(L, 1);
    }
    if (closest.mismatch > 0) {
        const int argument = closest.mismatch - self;
        const std::string expected =
            registry ? DescribeType(*registry, signature.params[argument - 1]) : "another type";
        const std::string got =
            "expected " + expected + ", got " + DescribeArgument(L, closest.mismatch);
        return set.kind == CallKind::Setter ? got
                                            : "argument " + std::to_string(argument) + ": " + got;
    }
    if (given != closest.overload->arity)
        return "expected " + std::to_string(closest.overload->arity - self) + " arguments, got " +
               std::to_string(given - self);
    return "";
}

}  // namespace

void PushCallError(lua_State* L, const char* text, std::size_t length) {
    PushWhere(L);
    lua_pushlstring(L, text, length);
    lua_concat(L, 2);
}

void PushNoMatchMessage(lua_State* L, const OverloadSet& set) {
    const char* prefix = set.kind == CallKind::Constructor ? "invalid arguments to ctor method: "
                         : set.kind == CallKind::Setter    ? "invalid value for member "
                                                           : "invalid arguments to method: ";
    std::string text = prefix + set.qualifiedName;
    const ClassRegistry* registry = RegistryOf(L);
    const std::vector<Closeness> ranked = RankOverloads(L, set);
    if (!ranked.empty())
        if (const std::string fault = Fault(L, registry, set, ranked.front()); !fault.empty())
            text += ": " + fault;
    if (registry) {
        text += "\nexpected: ";
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            if (i > 0)
                text += " or ";
            text += DescribeParams(*registry, ranked[i].overload->signature);
        }
    }
    PushCallError(L, text.data(), text.size());
}

void PushOverloadSet(lua_State* L, const OverloadSet& set) {
    if (set.fixedEntry) {
        *static_cast<SoleOverload*>(lua_newuserdata(L, sizeof(SoleOverload))) = {&set, nullptr};
        lua_pushcclosure(L, set.fixedEntry, 1);
        return;
    }
    const OverloadBase* sole = set.overloads.size() == 1 ? set.overloads.front().get() : nullptr;
    if (sole && sole->soleEntry) {
        *static_cast<SoleOverload*>(lua_newuserdata(L, sizeof(SoleOverload))) = {&set, sole};
        lua_pushcclosure(L, sole->soleEntry, 1);
        return;
    }
    *static_cast<const OverloadSet**>(lua_newuserdata(L, sizeof(const OverloadSet*))) = &set;
    lua_pushcclosure(L, CallOverloadSet, 1);
}

void PushOverloadSetDroppingFirst(lua_State* L, const OverloadSet& set) {
    *static_cast<const OverloadSet**>(lua_newuserdata(L, sizeof(const OverloadSet*))) = &set;
    lua_pushcclosure(L, CallDroppingFirst, 1);
}

const ClassInfo* FindClass(lua_State* L, int typeId) {
    ClassRegistry* registry = RegistryOf(L);
    return registry ? registry->Find(typeId) : nullptr;
}

const ClassInfo* FindClass(lua_State* L, const std::type_info& dynamicType) {
    ClassRegistry* registry = RegistryOf(L);
    return registry ? registry->Find(dynamicType) : nullptr;
}

const char* ClassName(const ClassInfo* cls) {
    return cls->name.c_str();
}

const ClassInfo* RequireClass(lua_State* L, int typeId, const char* cppName) {
    const ClassInfo* cls = FindClass(L, typeId);
    if (!cls)
        throw ScriptError(std::string("no Lua class is bound for C++ type ") + cppName);
    return cls;
}

void PushObject(lua_State* L, const ClassInfo* cls, void* object, const void* address, bool owned) {
    PushObjectCache(L);
    lua_pushlightuserdata(L, const_cast<void*>(address));
    lua_rawget(L, -2);
    if (ObjectBox* cached = ToBox(L, -1)) {
        if (cached->cls == cls && cached->object == object && BoxAlive(cached)) {
            lua_remove(L, -2);
            return;
        }
    }
    lua_pop(L, 1);
    if (cls->metatableRef == LUA_NOREF)
        BuildInstanceTables(L, const_cast<ClassInfo&>(*cls));  // the class's first object
    auto* box = static_cast<ObjectBox*>(lua_newuserdata(L, sizeof(ObjectBox)));
    box->magic = ObjectBox::kMagic;
    box->object = object;
    box->cls = cls;
    box->owned = owned;
    if (cls->initWeak)
        cls->initWeak(box->weak, object);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls->metatableRef);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(address));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

ObjectBox* ToBox(lua_State* L, int index) {
    // Light userdata has length 0, so the length check also rules it out.
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
    if (!box || lua_objlen(L, index) != sizeof(ObjectBox))
        return nullptr;
    return box->magic == ObjectBox::kMagic ? box : nullptr;
}

void* CastBox(const ObjectBox* box, const ClassInfo* target) {
    if (!box->object)
        throw ScriptError(std::string("the ") + box->cls->name + " object has been freed");
    if (!BoxAlive(box))
        throw ScriptError(std::string("the ") + box->cls->name + " object has been destroyed");
    return CastUnchecked(box, target);
}

bool Derives(const ClassInfo* cls, const ClassInfo* target) {
    for (; cls; cls = cls->Base())
        if (cls == target)
            return true;
    return false;
}

// Metamethods of every instance metatable.

int BoxGc(lua_State* L) {
    ObjectBox* box = ToBox(L, 1);
    if (!box)
        return 0;
    if (box->owned && box->object && box->cls->deleteObject)
        box->cls->deleteObject(box->object);
    if (box->cls->destroyWeak)
        box->cls->destroyWeak(box->weak);
    box->object = nullptr;
    return 0;
}

int BoxToString(lua_State* L) {
    const ObjectBox* box = ToBox(L, 1);
    if (!box)
        return luaL_error(L, "bad object");
    if (!BoxAlive(box)) {
        lua_pushstring(L, "null");
        return 1;
    }
    if (box->cls->describe) {
        const std::string text = box->cls->describe(box->object) + " (" + box->cls->name + ")";
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->object);
    return 1;
}

int BoxEquals(lua_State* L) {
    const ObjectBox* a = ToBox(L, 1);
    const ObjectBox* b = ToBox(L, 2);
    bool equal = false;
    if (a && b && a->object && b->object) {
        if (void* bAsA = CastUnchecked(b, a->cls))
            equal = a->cls->equals && a->cls->equals(a->object, bAsA);
        else if (void* aAsB = CastUnchecked(a, b->cls))
            equal = b->cls->equals && b->cls->equals(aAsB, b->object);
    }
    lua_pushboolean(L, equal);
    return 1;
}

}  // namespace script::detail
