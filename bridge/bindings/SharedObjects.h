#pragma once
// Objects the framework keeps in std::shared_ptr (cache entries, load handlers, load
// operations), handed to scripts. The userdata of such an object holds one strong
// reference in its slot, so the object lives while a script holds it, and the same
// object always reaches a script as the same userdata.
//
//   script::ClassBuilder<AssetInfo>(state, "Tessel.AssetInfo").Factory(...)...;
//   script::MakeShared<AssetInfo>(state);
//
// A class is made shared right after it is registered; pushing a shared_ptr of a class
// that is not would leave the userdata dangling, so it is refused. Bind the class's New
// with a Factory returning a shared_ptr: a Lua-owned raw object cannot be handed back as
// a shared_ptr. Classes made shared must have no bound derived classes.

#include <lua.hpp>

#include <memory>
#include <new>
#include <string>

#include "platform/script/Binding.h"

namespace script {

namespace detail {

template <class T>
struct SharedSlot {
    using Holder = std::shared_ptr<T>;
    static_assert(sizeof(Holder) <= kWeakSlotSize && alignof(Holder) <= alignof(void*));

    // The reference the next new userdata of T keeps (set only around one push).
    static inline const Holder* pending = nullptr;

    static void Init(unsigned char* slot, void* object) {
        Holder held = pending ? *pending : Holder();
        // An object pushed as a plain pointer still keeps itself alive when it can.
        if constexpr (requires(T * t) { t->weak_from_this(); }) {
            if (!held)
                held = static_cast<T*>(object)->weak_from_this().lock();
        }
        new (slot) Holder(std::move(held));
    }
    static void Destroy(unsigned char* slot) { Of(slot)->~Holder(); }
    static Holder* Of(unsigned char* slot) { return std::launder(reinterpret_cast<Holder*>(slot)); }
};

}  // namespace detail

// Makes the registered class T hold its objects by shared_ptr (see above).
template <class T>
void MakeShared(LuaState& state) {
    detail::ClassInfo* info = state.classes().Find(detail::TypeId<T>());
    if (!info)
        throw ScriptError("MakeShared of a class that is not registered");
    info->initWeak = &detail::SharedSlot<T>::Init;
    info->destroyWeak = &detail::SharedSlot<T>::Destroy;
    info->weakAlive = nullptr;
    info->deleteObject = nullptr;  // never Lua-owned: the slot's reference frees it
}

template <class T>
struct Stack<std::shared_ptr<T>> {
    using Slot = detail::SharedSlot<T>;

    static void Push(lua_State* L, const std::shared_ptr<T>& object) {
        if (!object) {
            lua_pushnil(L);
            return;
        }
        const detail::ClassInfo* cls = detail::ClassOf<T>(L);
        if (cls->initWeak != &Slot::Init)
            throw ScriptError(detail::ClassName(cls) + std::string(" is not bound as shared"));
        struct PendingScope {
            explicit PendingScope(const std::shared_ptr<T>& held) { Slot::pending = &held; }
            ~PendingScope() { Slot::pending = nullptr; }
        } scope(object);
        detail::PushObject(L, cls, object.get(), object.get(), false);
    }
    static std::shared_ptr<T> Get(lua_State* L, int index) {
        if (lua_isnoneornil(L, index))
            return nullptr;
        const detail::ClassInfo* cls = detail::ClassOf<T>(L);
        detail::ObjectBox* box = detail::ToBox(L, index);
        if (!box || box->cls != cls || cls->initWeak != &Slot::Init)
            throw ScriptError(std::string("expected an object of type ") + detail::ClassName(cls));
        if (!box->object)
            throw ScriptError(std::string("the ") + detail::ClassName(cls) +
                              " object has been freed");
        return *Slot::Of(box->weak);
    }
    static bool Is(lua_State* L, int index) {
        if (lua_isnoneornil(L, index))
            return true;
        const detail::ObjectBox* box = detail::ToBox(L, index);
        return box && box->cls == detail::FindClass(L, detail::TypeId<T>());
    }
};

}  // namespace script
