#pragma once
// Lua functions as framework callbacks (engine::Callback<Sig>).
//
// A Lua function passed where a callback is expected becomes one on the spot: a target
// holding the function and, optionally, a table passed as its first argument. Two such
// callbacks are equal when made from the same function and the same table, so
// "remove this handler" finds a handler added from Lua earlier.
// RegisterDelegate<Sig>(state, "Action_int") adds the constructor System.Action_int(fn
// [, table]) that gives a callback object scripts can hold, compare and call.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Callback.h"
#include "platform/script/Binding.h"

namespace script {

template <class Sig>
class LuaCallbackTarget;

template <class R, class... A>
class LuaCallbackTarget<R(A...)> final : public engine::Callback<R(A...)>::Target {
  public:
    LuaCallbackTarget(LuaFunction function, LuaTable self)
        : function_(std::move(function)), self_(std::move(self)) {
        function_.SetHolder(RefHolder::Callback);
        self_.SetHolder(RefHolder::Callback);
    }

    R Invoke(A... args) override {
        // The function was valid when the callback was made; empty now means its state
        // was closed, and a callback of a closed state does nothing.
        if (function_.empty())
            return R();
        if (self_.empty())
            return function_.template Call<R>(args...);
        return function_.template Call<R>(self_, args...);
    }
    bool SameAs(const typename engine::Callback<R(A...)>::Target& other) const override {
        auto* same = dynamic_cast<const LuaCallbackTarget*>(&other);
        return same && same->function_ == function_ && same->self_ == self_;
    }
    std::string Name() const override { return "<lua function>"; }

    const LuaFunction& function() const { return function_; }
    const LuaTable& self() const { return self_; }

  private:
    LuaFunction function_;
    LuaTable self_;
};

// A callback from a Lua function and an optional receiver table.
template <class Sig>
engine::Callback<Sig> MakeLuaCallback(LuaFunction function, LuaTable self = {}) {
    if (function.empty())
        return {};
    return engine::Callback<Sig>(
        std::make_shared<LuaCallbackTarget<Sig>>(std::move(function), std::move(self)));
}

namespace detail {
// A callback reads "function" in error texts; the stubs also show what it is called with.
template <class R, class... A>
struct LuaTypeOf<engine::Callback<R(A...)>> {
    static LuaType Get() {
        LuaType type{"function"};
        type.callback =
            std::make_shared<const Signature>(MakeSignature<false, R>(TypeList<A...>{}));
        type.delegateTypeId = TypeId<engine::Callback<R(A...)>>();
        return type;
    }
};
}  // namespace detail

// Callbacks: from a Lua function, a delegate object (System.X(...)) or nil (empty).
// Pushing needs the signature registered with RegisterDelegate; an empty one is nil.
template <class R, class... A>
struct Stack<engine::Callback<R(A...)>> {
    using Callback = engine::Callback<R(A...)>;
    static constexpr const char* kLuaType = "function";
    static void Push(lua_State* L, const Callback& callback) {
        if (!callback)
            lua_pushnil(L);
        else
            detail::PushOwnedCopy<Callback>(L, callback);
    }
    static Callback Get(lua_State* L, int index) {
        switch (lua_type(L, index)) {
            case LUA_TNIL:
            case LUA_TNONE:
                return {};
            case LUA_TFUNCTION:
                return MakeLuaCallback<R(A...)>(LuaFunction(L, index));
            default:
                return *detail::ToObject<Callback>(L, index);
        }
    }
    static bool Is(lua_State* L, int index) {
        const int type = lua_type(L, index);
        return type == LUA_TNIL || type == LUA_TNONE || type == LUA_TFUNCTION ||
               detail::IsObject<Callback>(L, index, false);
    }
};

namespace detail {
template <class Sig>
struct DelegateCall;
template <class R, class... A>
struct DelegateCall<R(A...)> {
    static R Invoke(engine::Callback<R(A...)>& callback, A... args) {
        return callback(std::forward<A>(args)...);
    }
};
}  // namespace detail

// Names the parameters callbacks of signature Sig are called with, for the stubs of every
// bound parameter of that type: NameCallbackParams<void(float)>(state, {"progress"}).
template <class Sig>
void NameCallbackParams(LuaState& state, std::vector<std::string> names) {
    state.classes().NameCallbackParams(detail::TypeId<engine::Callback<Sig>>(), std::move(names));
}

// Registers System.<name>(fn [, table]) for callbacks of signature Sig. The objects it
// makes compare equal when made from the same function and table, and can be called.
template <class Sig>
void RegisterDelegate(LuaState& state, const std::string& name) {
    using Callback = engine::Callback<Sig>;
    ClassBuilder<Callback>(state, "System." + name)
        .CallHandler([](LuaFunction function) { return MakeLuaCallback<Sig>(std::move(function)); },
                     [](LuaFunction function, LuaTable self) {
                         return MakeLuaCallback<Sig>(std::move(function), std::move(self));
                     })
        .Params({"func", "self"})
        .Doc("A callback calling func (as a method of self when given).")
        .template Method<&detail::DelegateCall<Sig>::Invoke>("Invoke")
        .Params({"value"})
        .Doc("Calls the callback.");
}

}  // namespace script
