#pragma once
// How bound C++ objects live in Lua: each is a full userdata holding an ObjectBox.
// The same object always reaches Lua as the same userdata (a weak-valued cache keyed
// by the object's address). Objects created from Lua are owned by their userdata and
// deleted when it is collected; objects handed out from C++ are borrowed. Engine
// objects are held through a weak handle, so using one destroyed meanwhile is an error.

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/script/Errors.h"

namespace script::detail {

struct ClassInfo;

// A small dense id per C++ type, shared by every state.
int NextTypeId();
template <class T>
int TypeId() {
    static const int id = NextTypeId();
    return id;
}

// Space for an engine weak handle inside the box (checked by a static_assert where used).
inline constexpr std::size_t kWeakSlotSize = 32;

struct ObjectBox {
    static constexpr std::uint64_t kMagic = 0x54657373656c4f42ull;  // tells our boxes apart
    std::uint64_t magic;
    void* object;          // a pointer to cls's C++ type; nullptr once freed
    const ClassInfo* cls;  // the class the userdata was made for
    bool owned;            // deleted with the userdata
    // Lua userdata is only 8-byte aligned, so the slot asks for no more than a pointer.
    alignas(void*) unsigned char weak[kWeakSlotSize];  // engine objects only
};

// The class bound for a C++ type in the state of L, or nullptr.
const ClassInfo* FindClass(lua_State* L, int typeId);
const ClassInfo* FindClass(lua_State* L, const std::type_info& dynamicType);
const char* ClassName(const ClassInfo* cls);
// Throws ScriptError naming the type when no class is bound for it.
const ClassInfo* RequireClass(lua_State* L, int typeId, const char* cppName);

// Pushes `object` (a pointer of cls's type) as its cached userdata, creating one when
// needed. `address` identifies the object (its most derived address).
void PushObject(lua_State* L, const ClassInfo* cls, void* object, const void* address, bool owned);

// The box at index when it is a bound object, else nullptr.
ObjectBox* ToBox(lua_State* L, int index);
// The box's object as a pointer of `target`'s type; nullptr when the box's class does
// not derive from target. Throws ScriptError when the object was destroyed or freed.
void* CastBox(const ObjectBox* box, const ClassInfo* target);
bool Derives(const ClassInfo* cls, const ClassInfo* target);

template <class T>
const ClassInfo* ClassOf(lua_State* L) {
    return RequireClass(L, TypeId<std::remove_cv_t<T>>(), typeid(T).name());
}

template <class T>
std::string BoundName(lua_State* L) {
    const ClassInfo* cls = FindClass(L, TypeId<std::remove_cv_t<T>>());
    return cls ? ClassName(cls) : typeid(T).name();
}

template <class T>
void PushBorrowed(lua_State* L, T* object) {
    using U = std::remove_cv_t<T>;
    if (!object) {
        lua_pushnil(L);
        return;
    }
    U* mutableObject = const_cast<U*>(object);
    if constexpr (std::is_polymorphic_v<U>) {
        // Prefer the most derived bound class, so a component reaches Lua as its own type.
        if (const ClassInfo* dynamicClass = FindClass(L, typeid(*mutableObject))) {
            void* mostDerived = dynamic_cast<void*>(mutableObject);
            PushObject(L, dynamicClass, mostDerived, mostDerived, false);
            return;
        }
        PushObject(L, ClassOf<U>(L), mutableObject, dynamic_cast<void*>(mutableObject), false);
    } else {
        PushObject(L, ClassOf<U>(L), mutableObject, mutableObject, false);
    }
}

// Moves a new heap object into Lua's ownership (freed when the userdata is collected).
template <class T>
void PushOwned(lua_State* L, T* object) {
    PushObject(L, ClassOf<T>(L), object, object, true);
}

template <class T>
void PushOwnedCopy(lua_State* L, const T& value) {
    const ClassInfo* cls = ClassOf<T>(L);
    T* copy = new T(value);
    PushObject(L, cls, copy, copy, true);
}

template <class T>
T* ToObject(lua_State* L, int index) {
    if (lua_isnoneornil(L, index))
        return nullptr;
    const ClassInfo* target = ClassOf<T>(L);
    ObjectBox* box = ToBox(L, index);
    void* object = box ? CastBox(box, target) : nullptr;
    if (!object)
        throw ScriptError(std::string("expected an object of type ") + ClassName(target));
    return static_cast<T*>(object);
}

template <class T>
bool IsObject(lua_State* L, int index, bool nilAccepted) {
    if (lua_isnoneornil(L, index))
        return nilAccepted;
    const ClassInfo* target = FindClass(L, TypeId<std::remove_cv_t<T>>());
    ObjectBox* box = ToBox(L, index);
    return target && box && Derives(box->cls, target);
}

}  // namespace script::detail
