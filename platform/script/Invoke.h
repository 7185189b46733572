#pragma once
// Turning C++ callables into overloads callable from Lua: argument checks for overload
// choice, argument conversion, the call and the pushing of results. Internal to the
// binding builders.

#include <lua.hpp>

#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/script/ClassInfo.h"
#include "platform/script/Stack.h"

namespace script::detail {

template <class... T>
struct TypeList {
    static constexpr int size = sizeof...(T);
};

// Result and parameter types of a callable; a member function takes its object first.
template <class F, class = void>
struct CallableTraits;

template <class R, class... A>
struct CallableTraits<R (*)(A...)> {
    using Result = R;
    using Params = TypeList<A...>;
};
template <class R, class... A>
struct CallableTraits<R (*)(A...) noexcept> : CallableTraits<R (*)(A...)> {};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...)> {
    using Result = R;
    using Params = TypeList<C&, A...>;
};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...) const> {
    using Result = R;
    using Params = TypeList<const C&, A...>;
};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...) noexcept> : CallableTraits<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct CallableTraits<R (C::*)(A...) const noexcept> : CallableTraits<R (C::*)(A...) const> {};

template <class M>
struct LambdaTraits;
template <class R, class L, class... A>
struct LambdaTraits<R (L::*)(A...) const> {
    using Result = R;
    using Params = TypeList<A...>;
};
template <class R, class L, class... A>
struct LambdaTraits<R (L::*)(A...)> : LambdaTraits<R (L::*)(A...) const> {};
template <class F>
struct CallableTraits<F, std::void_t<decltype(&F::operator())>>
    : LambdaTraits<decltype(&F::operator())> {};

// A function given as a template argument, so that a bound call to it is a direct call.
template <auto Fn>
struct Fixed {
    template <class... A>
    decltype(auto) operator()(A&&... args) const {
        return std::invoke(Fn, std::forward<A>(args)...);
    }
};
template <auto Fn>
struct CallableTraits<Fixed<Fn>> : CallableTraits<decltype(Fn)> {};

template <class T>
concept BoundClass = requires {
    Stack<std::remove_cvref_t<T>>::kObject;
};

// How one parameter is read from the Lua stack. TryGet converts the value at index into
// `out` and tells whether it matched. `strict` (used when several overloads compete)
// asks for exact Lua types; otherwise numbers and numeric strings convert into each
// other as the Lua C API does.
template <class D>
concept HasTryGet = requires(lua_State* L, D& out) {
    { Stack<D>::TryGet(L, 1, out, true) } -> std::same_as<bool>;
};

template <class P>
struct Arg {
    using D = std::remove_cvref_t<P>;
    using Stored = D;
    static bool TryGet(lua_State* L, int index, Stored& out, bool strict) {
        if constexpr (HasTryGet<D>) {
            return Stack<D>::TryGet(L, index, out, strict);
        } else {
            if (!Stack<D>::Is(L, index))
                return false;
            out = Stack<D>::Get(L, index);
            return true;
        }
    }
    static P Pass(Stored& value) {
        if constexpr (std::is_lvalue_reference_v<P>)
            return value;
        else
            return std::move(value);
    }
};
template <class P>
requires(std::is_pointer_v<std::remove_cvref_t<P>>&&
             std::is_class_v<std::remove_pointer_t<std::remove_cvref_t<P>>>) struct Arg<P> {
    using C = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<P>>>;
    using Stored = C*;
    static bool TryGet(lua_State* L, int index, Stored& out, bool) {
        if (!IsObject<C>(L, index, true))
            return false;
        out = ToObject<C>(L, index);
        return true;
    }
    static P Pass(Stored& value) { return value; }
};
template <class P>
requires(BoundClass<P> && !std::is_pointer_v<std::remove_cvref_t<P>>) struct Arg<P> {
    using C = std::remove_cvref_t<P>;
    using Stored = C*;
    static bool TryGet(lua_State* L, int index, Stored& out, bool) {
        if (!IsObject<C>(L, index, false))
            return false;
        out = &Stack<C>::Get(L, index);
        return true;
    }
    static P Pass(Stored& value) { return *value; }
};

// The Lua type a C++ parameter or result type stands for (see LuaType). A conversion
// may name its own with `static constexpr const char* kLuaType`.
template <class T>
struct LuaTypeOf {
    static LuaType Get() {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<D, bool>) {
            return {"boolean"};
        } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) {
            return {"number"};
        } else if constexpr (std::is_same_v<D, std::string> ||
                             std::is_same_v<D, std::string_view> ||
                             std::is_same_v<D, const char*> ||
                             std::is_same_v<D, std::vector<std::uint8_t>>) {
            return {"string"};
        } else if constexpr (std::is_same_v<D, LuaFunction>) {
            return {"function", -1, true};
        } else if constexpr (std::is_same_v<D, LuaTable>) {
            return {"table", -1, true};
        } else if constexpr (requires { Stack<D>::kLuaType; }) {
            return {Stack<D>::kLuaType};
        } else if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>) {
            return {{}, TypeId<std::remove_cv_t<std::remove_pointer_t<D>>>(), true};
        } else if constexpr (BoundClass<D>) {
            return {{}, TypeId<D>()};
        } else {
            return {"any"};
        }
    }
};
template <class T>
struct LuaTypeOf<std::optional<T>> {
    static LuaType Get() {
        LuaType type = LuaTypeOf<T>::Get();
        type.optional = true;
        return type;
    }
};
template <class T>
struct LuaTypeOf<std::vector<T>> {
    static LuaType Get() {
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            return {"string"};
        } else {
            LuaType type{"table"};
            type.element = std::make_shared<const LuaType>(LuaTypeOf<T>::Get());
            return type;
        }
    }
};
template <class T>
struct LuaTypeOf<std::shared_ptr<T>> {
    static LuaType Get() { return {{}, TypeId<std::remove_cv_t<T>>(), true}; }
};
template <class T>
struct LuaTypeOf<const T> : LuaTypeOf<T> {};
template <class T>
struct LuaTypeOf<T&> : LuaTypeOf<std::remove_cv_t<T>> {};
template <class T>
struct LuaTypeOf<T&&> : LuaTypeOf<std::remove_cv_t<T>> {};

template <bool HasSelf, class R, class... P>
Signature MakeSignature(TypeList<P...>) {
    Signature signature;
    signature.hasSelf = HasSelf;
    signature.params = {LuaTypeOf<P>::Get()...};
    if (HasSelf && !signature.params.empty())
        signature.params.erase(signature.params.begin());
    if constexpr (!std::is_void_v<R>)
        signature.results.push_back(LuaTypeOf<R>::Get());
    return signature;
}

// Pushes a call's result; returns the number of Lua results.
template <class R>
int PushResult(lua_State* L, R&& result) {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_pointer_v<D> && std::is_class_v<std::remove_pointer_t<D>>) {
        PushBorrowed(L, result);
    } else if constexpr (BoundClass<D> && std::is_lvalue_reference_v<R>) {
        PushBorrowed(L, &result);
    } else {
        Stack<D>::Push(L, result);
    }
    return 1;
}

// Runs body(L) (which returns the number of results, or -1 when the arguments match no
// overload of the set in the function's SoleOverload upvalue) with the errors of a bound
// call: no match raises the "invalid arguments" error, a C++ exception a script error.
template <class Body>
int GuardedEntry(lua_State* L, Body body) {
    {
        try {
            const int results = body(L);
            if (results >= 0)
                return results;
            PushNoMatchMessage(L, *SoleOverloadUpvalue(L).set);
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

// One overload made from a callable. When SelfT is not void, parameter 0 is the object
// of the bound class SelfT, found among the object's class and bases by type id.
// Arguments are matched and converted in one pass.
template <class SelfT, class F>
class Overload final : public OverloadBase {
    using Traits = CallableTraits<F>;

  public:
    static constexpr int kArity = Traits::Params::size;
    // A function that is its type (a Fixed one or a lambda without captures): the call
    // needs nothing from the upvalue.
    static constexpr bool kStateless = std::is_empty_v<F> && std::is_default_constructible_v<F>;

    explicit Overload(F function) : function_(std::move(function)) {
        arity = kArity;
        signature = MakeSignature<kHasSelf, typename Traits::Result>(typename Traits::Params{});
        soleEntry = &SoleEntry;
    }

    int TryCall(lua_State* L, bool strict) const override {
        return Call(L, strict, function_, typename Traits::Params{});
    }

    int Mismatch(lua_State* L, bool strict) const override {
        return FirstMismatch(L, strict, typename Traits::Params{});
    }

    // The call of a stateless overload, for script functions made at compile time.
    static int CallStateless(lua_State* L, bool strict) requires kStateless {
        return Call(L, strict, F{}, typename Traits::Params{});
    }

  private:
    static constexpr bool kHasSelf = !std::is_void_v<SelfT>;

    // The script function of a set of one: no overload loop and no virtual call, which
    // is most of the cost of a bound call beyond the work itself.
    static int SoleEntry(lua_State* L) {
        return GuardedEntry(
            L, [](lua_State* state) { return lua_gettop(state) == kArity ? CallSole(state) : -1; });
    }

    static int CallSole(lua_State* L) {
        if constexpr (kStateless) {
            return CallStateless(L, false);
        } else {
            const auto& overload = static_cast<const Overload&>(*SoleOverloadUpvalue(L).overload);
            return Call(L, false, overload.function_, typename Traits::Params{});
        }
    }

    // Parameter I: the object for self, else the general conversion.
    template <class P, std::size_t I>
    struct ArgOf {
        static constexpr bool kSelf = kHasSelf && I == 0;
        using Stored =
            std::conditional_t<kSelf, std::add_pointer_t<std::conditional_t<kSelf, SelfT, int>>,
                               typename Arg<P>::Stored>;
        static bool TryGet(lua_State* L, Stored& out, bool strict) {
            const int index = static_cast<int>(I) + 1;
            if constexpr (kSelf) {
                (void)strict;
                const ObjectBox* box = ToBox(L, index);
                const ClassInfo* cls =
                    box ? ClassOfType(box->cls, TypeId<std::remove_cv_t<SelfT>>()) : nullptr;
                if (!cls)
                    return false;
                out = static_cast<SelfT*>(CastBox(box, cls));
                return true;
            } else {
                return Arg<P>::TryGet(L, index, out, strict);
            }
        }
        static decltype(auto) Pass(Stored& value) {
            if constexpr (kSelf) {
                if constexpr (std::is_pointer_v<std::remove_cvref_t<P>>)
                    return static_cast<P>(value);
                else
                    return static_cast<P>(*value);
            } else {
                return Arg<P>::Pass(value);
            }
        }
    };

    template <class P, std::size_t I>
    static bool Converts(lua_State* L, bool strict) {
        typename ArgOf<P, I>::Stored value{};
        try {
            return ArgOf<P, I>::TryGet(L, value, strict);
        } catch (const std::exception&) {
            return false;  // a destroyed object, say
        }
    }
    template <class... P>
    static int FirstMismatch(lua_State* L, bool strict, TypeList<P...>) {
        return FirstMismatchEach<P...>(L, strict, std::index_sequence_for<P...>{});
    }
    template <class... P, std::size_t... I>
    static int FirstMismatchEach([[maybe_unused]] lua_State* L, [[maybe_unused]] bool strict,
                                 std::index_sequence<I...>) {
        [[maybe_unused]] const int given = lua_gettop(L);
        int first = 0;
        ((first = first != 0 || static_cast<int>(I) >= given || Converts<P, I>(L, strict)
                      ? first
                      : static_cast<int>(I) + 1),
         ...);
        return first;
    }

    template <class... P>
    static int Call(lua_State* L, bool strict, const F& function, TypeList<P...>) {
        return CallEach<P...>(L, strict, function, std::index_sequence_for<P...>{});
    }
    template <class... P, std::size_t... I>
    static int CallEach([[maybe_unused]] lua_State* L, [[maybe_unused]] bool strict,
                        const F& function, std::index_sequence<I...>) {
        std::tuple<typename ArgOf<P, I>::Stored...> stored{};
        // The other arguments first: a mismatch among overloads shows there most cheaply.
        if (!((ArgOf<P, I>::kSelf || ArgOf<P, I>::TryGet(L, std::get<I>(stored), strict)) && ...))
            return -1;
        if constexpr (kHasSelf) {
            using Self = ArgOf<std::tuple_element_t<0, std::tuple<P...>>, 0>;
            if (!Self::TryGet(L, std::get<0>(stored), strict))
                return -1;
        }
        if constexpr (std::is_void_v<typename Traits::Result>) {
            std::invoke(function, ArgOf<P, I>::Pass(std::get<I>(stored))...);
            return 0;
        } else {
            return PushResult<typename Traits::Result>(
                L, std::invoke(function, ArgOf<P, I>::Pass(std::get<I>(stored))...));
        }
    }

    F function_;
};

// The script function of a set made of the stateless overloads Os (Overload<...>
// types) in this order: the first whose argument count and exact Lua types match is
// called, inline, with nothing read from the upvalue unless none matches.
template <class... Os>
int FixedSetEntry(lua_State* L) {
    constexpr bool kStrict = sizeof...(Os) > 1;  // as for any set (see Arg)
    return GuardedEntry(L, [](lua_State* state) {
        const int given = lua_gettop(state);
        int results = -1;
        (void)((given == Os::kArity && (results = Os::CallStateless(state, kStrict)) >= 0) || ...);
        return results;
    });
}

}  // namespace script::detail
