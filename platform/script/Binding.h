#pragma once
// Declarative registration of C++ classes, enumerations and static libraries for Lua.
//
//   script::ClassBuilder<Lamp>(state, "Tessel.Lamp")
//       .Base<engine::Component>()
//       .Constructor<>()                                // Tessel.Lamp.New()
//       .Method<&Lamp::Toggle>("Toggle")                // lamp:Toggle()
//       .Method<&Lamp::BlinkOnce, &Lamp::BlinkTimes>("Blink")  // overloads
//       .Property<&Lamp::brightness, &Lamp::SetBrightness>("brightness")
//       .ReadOnly<&Lamp::watts>("watts")                // writing it is a script error
//       .Field<&Lamp::label>("label")
//       .Constant<3>("MAX")
//       .Static<&Lamp::Find>("Find")                    // Tessel.Lamp.Find(name)
//       .Params({"name"})                               // parameter names for the stubs
//       .Doc("The lamp of that name, or nil.")          // its hover text in the stubs
//       .Method<&Lamp::Dim>("Dim")
//       .Params({"level", {"onDone", {"ok"}}})          // a callback's parameters too
//       .StaticReadOnly<&Lamp::Instance>("Instance")
//       .Method("DimHalf", [](Lamp& lamp) { lamp.Dim(0.5f, {}); });  // adapting a call
//
// Each form also takes its callables as arguments (.Method("Toggle", &Lamp::Toggle)), for
// callables made at run time.
//
// Names: "Tessel.X" is field X of the global table Tessel (any dotted prefix names a
// global table, created on demand); a name without a dot is a global.
// Callables: function pointers, member function pointers (the object comes first) and
// lambdas. Method and Static take one or more callables and make one script function
// that calls the first overload whose argument count and types match (with a single
// overload, numbers and numeric strings convert as in the Lua C API; among several the
// Lua types must match exactly); each Constructor<A...>() or Factory adds overloads of
// New. Method<&T::F...>(name), Static<&F...>(name) and Function<&F...>(name) bind
// functions given as template arguments, with the same choice, checks and errors, as
// direct calls: prefer them wherever the target is known at compile time; so do
// Property<&G, &S...>, ReadOnly<&G>, Field<&T::m>, ReadOnlyField<&T::m>,
// StaticProperty<&G, &S> and StaticReadOnly<&G>. Lambdas without captures given at run
// time get the same compile-time script function (they are their type). No
// match raises "invalid arguments to method: X.Foo" (for New: "invalid
// arguments to ctor method: X.New"). A C++ exception thrown by a bound call becomes a
// script error at the call site.
// Objects: see ObjectBox.h. Objects made with New, or returned as Owned<T>, belong to
// Lua; objects returned as pointers or references are borrowed, and objects returned by
// value are copied into Lua-owned ones. Engine objects (derived from engine::Object) get
// __eq and are refused with an error once destroyed; bind their creation with Factory,
// since the engine owns them.
// A class may be registered before its base; members and statics of the base are found
// through the derived class once both exist. Builders apply each call immediately.

#include <lua.hpp>

#include <concepts>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/script/ClassInfo.h"
#include "platform/script/Invoke.h"
#include "platform/script/LuaState.h"

namespace script {

// A heap object handed to Lua to own: returning Owned<T>{new T(...)} from a bound
// function makes Lua delete it when its userdata is collected.
template <class T>
struct Owned {
    T* object;
};

template <class T>
struct Stack<Owned<T>> {
    static void Push(lua_State* L, const Owned<T>& owned) { detail::PushOwned(L, owned.object); }
};

namespace detail {
template <class T>
struct LuaTypeOf<Owned<T>> {
    static LuaType Get() { return {{}, TypeId<T>()}; }
};
}  // namespace detail

// A parameter's name for the stubs. A callback parameter may also name the parameters it
// is called with: {"onDone", {"name", "ok"}} for a typed one (engine::Callback), whose
// types are known; {"fn", {"socketType: integer", "success: boolean"}} for a plain script
// function, whose types only the registration can tell.
struct ParamName {
    ParamName(const char* parameter) : name(parameter) {}  // NOLINT: a plain name reads so
    ParamName(const char* parameter, std::initializer_list<const char*> callbackParams)
        : name(parameter), callbackNames(callbackParams.begin(), callbackParams.end()) {}
    std::string name;
    std::vector<std::string> callbackNames;
};

namespace detail {

// The non-template part of the builders: the Lua tables behind a class.
class Registration {
  public:
    // Creates (or reopens) the class `name` for typeId with class table and metatable.
    Registration(LuaState& state, const std::string& name, int typeId, const std::type_info& type,
                 bool library);

    LuaState& state() const { return state_; }
    ClassInfo& info() const { return *info_; }
    const std::string& name() const { return info_->name; }

    void SetBase(int baseTypeId, void* (*toBase)(void*));
    OverloadSet& NewSet(const std::string& member, CallKind kind);
    // Stores the set as an instance method, getter, setter, static function or static
    // property accessor.
    void AddMethod(const std::string& member, const OverloadSet& set);
    void AddGetter(const std::string& member, const OverloadSet& set);
    void AddSetter(const std::string& member, const OverloadSet& set);
    void AddStatic(const std::string& member, const OverloadSet& set);
    void AddStaticGetter(const std::string& member, const OverloadSet& set);
    void AddStaticSetter(const std::string& member, const OverloadSet& set);
    void AddRawStatic(const std::string& member, lua_CFunction function);
    void SetCallHandler(const OverloadSet& set);  // calling the class table itself
    // Names the parameters of the member registered last, for the type stubs.
    void NameParams(std::initializer_list<ParamName> names);
    // Gives the member registered last its one-line description.
    void Describe(const char* text);

  private:
    void Record(const std::string& member, MemberRole role, const OverloadSet* set);
    void AddStaticAccessors();
    void StoreIn(int tableRef, const std::string& member, const OverloadSet& set);
    LuaState& state_;
    ClassInfo* info_;
};

template <class F>
std::unique_ptr<OverloadBase> MakeStaticOverload(F function) {
    return std::make_unique<Overload<void, F>>(std::move(function));
}

// Fills set with the stateless callables F as overloads (object of type T first when T
// is not void) and gives it the script function made for exactly them.
template <class T, class... F>
void FillStatelessSet(OverloadSet& set) {
    (set.overloads.push_back(std::make_unique<Overload<T, F>>(F{})), ...);
    set.fixedEntry = &FixedSetEntry<Overload<T, F>...>;
}
template <class T, auto... Fns>
void FillFixedSet(OverloadSet& set) {
    FillStatelessSet<T, Fixed<Fns>...>(set);
}
// Fills set with callables given at run time: compile-time when every one is stateless
// (a lambda without captures), else through the overloads' stored callables.
template <class T, class... F>
void FillSet(OverloadSet& set, F... functions) {
    if constexpr ((Overload<T, F>::kStateless && ...))
        FillStatelessSet<T, F...>(set);
    else
        (set.overloads.push_back(std::make_unique<Overload<T, F>>(std::move(functions))), ...);
}

// A value known at compile time as a getter.
template <auto Value>
struct ConstantValue {
    decltype(Value) operator()() const { return Value; }
};

// The data member Member of T's object as a getter and a setter.
template <class M>
struct MemberTypeOf;
template <class M, class C>
struct MemberTypeOf<M C::*> {
    using Type = M;
};
template <class T, auto Member>
struct FieldGetter {
    using M = typename MemberTypeOf<decltype(Member)>::Type;
    M& operator()(T& self) const { return self.*Member; }
};
template <class T, auto Member>
struct FieldSetter {
    using M = typename MemberTypeOf<decltype(Member)>::Type;
    void operator()(T& self, const M& value) const { self.*Member = value; }
};

template <class T>
void SetLifetime(ClassInfo& info) {
    if constexpr (std::is_destructible_v<T>)
        info.deleteObject = [](void* object) { delete static_cast<T*>(object); };
    if constexpr (std::is_base_of_v<engine::Object, T>) {
        using WeakObject = engine::Weak<engine::Object>;
        static_assert(sizeof(WeakObject) <= kWeakSlotSize && alignof(WeakObject) <= alignof(void*));
        info.initWeak = [](unsigned char* slot, void* object) {
            new (slot) WeakObject(static_cast<engine::Object*>(static_cast<T*>(object)));
        };
        info.weakAlive = [](const unsigned char* slot) {
            return reinterpret_cast<const WeakObject*>(slot)->get() != nullptr;
        };
        info.destroyWeak = [](unsigned char* slot) {
            reinterpret_cast<WeakObject*>(slot)->~WeakObject();
        };
        info.equals = [](const void* a, const void* b) { return a == b; };
        info.describe = [](const void* object) {
            const auto* typed = static_cast<const T*>(object);
            return typed->name();
        };
    } else if constexpr (std::equality_comparable<T>) {
        info.equals = [](const void* a, const void* b) {
            return *static_cast<const T*>(a) == *static_cast<const T*>(b);
        };
    }
}

}  // namespace detail

template <class T>
class ClassBuilder {
  public:
    ClassBuilder(LuaState& state, const std::string& qualifiedName)
        : reg_(state, qualifiedName, detail::TypeId<T>(), typeid(T), false) {
        detail::SetLifetime<T>(reg_.info());
    }

    // Links the bound base class B (registered before or after this one).
    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>, "Base<B>() needs a base class of T");
        reg_.SetBase(detail::TypeId<B>(), [](void* object) -> void* {
            return static_cast<B*>(static_cast<T*>(object));
        });
        return *this;
    }

    // Adds an overload of New that makes a Lua-owned `new T(args...)` (braces for an
    // aggregate, which not every compiler builds from parentheses yet).
    template <class... A>
    ClassBuilder& Constructor() {
        ctorSet().overloads.push_back(detail::MakeStaticOverload([](A... args) {
            if constexpr (std::is_constructible_v<T, A...>)
                return Owned<T>{new T(std::forward<A>(args)...)};
            else
                return Owned<T>{new T{std::forward<A>(args)...}};
        }));
        publishNew();
        return *this;
    }

    // Adds overloads of New made by factories; what they return is pushed by the usual
    // rules (a pointer is borrowed), e.g. for engine objects the engine owns.
    template <class... F>
    ClassBuilder& Factory(F... factories) {
        (ctorSet().overloads.push_back(detail::MakeStaticOverload(std::move(factories))), ...);
        publishNew();
        return *this;
    }

    // Instance method `name` (called obj:name(...)) with one or more overloads.
    template <class... F>
    ClassBuilder& Method(const std::string& name, F... overloads) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillSet<T>(set, std::move(overloads)...);
        reg_.AddMethod(name, set);
        return *this;
    }
    // Member functions given as template arguments, Method<&Lamp::Toggle>("Toggle") or
    // Method<&Lamp::BlinkOnce, &Lamp::BlinkTimes>("Blink"): the script function is made
    // for exactly them and calls the matching one directly.
    template <auto... Fns>
    requires(sizeof...(Fns) > 0) ClassBuilder& Method(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillFixedSet<T, Fns...>(set);
        reg_.AddMethod(name, set);
        return *this;
    }

    // Readable and writable member backed by a getter and one or more setters (overloads
    // chosen by the written value's type, as for methods).
    template <class G, class... S>
    ClassBuilder& Property(const std::string& name, G getter, S... setters) {
        static_assert(sizeof...(S) > 0, "a property needs a setter");
        ReadOnly(name, std::move(getter));
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillSet<T>(set, std::move(setters)...);
        reg_.AddSetter(name, set);
        return *this;
    }
    // Getter and setters given as template arguments, Property<&Lamp::level,
    // &Lamp::SetLevel>("level"), called directly.
    template <auto Getter, auto... Setters>
    requires(sizeof...(Setters) > 0) ClassBuilder& Property(const std::string& name) {
        ReadOnly<Getter>(name);
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillFixedSet<T, Setters...>(set);
        reg_.AddSetter(name, set);
        return *this;
    }

    // Readable member; writing it raises "cannot write read-only member X.name".
    template <class G>
    ClassBuilder& ReadOnly(const std::string& name, G getter) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillSet<T>(set, std::move(getter));
        reg_.AddGetter(name, set);
        return *this;
    }
    template <auto Getter>
    ClassBuilder& ReadOnly(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillFixedSet<T, Getter>(set);
        reg_.AddGetter(name, set);
        return *this;
    }

    // A data member given as a template argument, Field<&Lamp::label>("label"), readable
    // and writable (ReadOnlyField: readable only).
    template <auto Member>
    ClassBuilder& Field(const std::string& name) {
        ReadOnlyField<Member>(name);
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillStatelessSet<T, detail::FieldSetter<T, Member>>(set);
        reg_.AddSetter(name, set);
        return *this;
    }
    template <auto Member>
    ClassBuilder& ReadOnlyField(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillStatelessSet<T, detail::FieldGetter<T, Member>>(set);
        reg_.AddGetter(name, set);
        return *this;
    }

    // A data member given at run time (Field<&T::m> is the faster form).
    template <class M, class C>
    ClassBuilder& Field(const std::string& name, M C::*field) {
        return Property(
            name, [field](T& self) -> M& { return self.*field; },
            [field](T& self, const M& value) { self.*field = value; });
    }
    template <class M, class C>
    ClassBuilder& ReadOnlyField(const std::string& name, M C::*field) {
        return ReadOnly(name, [field](T& self) -> M& { return self.*field; });
    }

    // A read-only static value, e.g. Constant("MAX_LOAD", 3), or Constant<3>("MAX_LOAD")
    // for a number or enumerator known at compile time.
    template <class V>
    ClassBuilder& Constant(const std::string& name, V value) {
        return StaticReadOnly(name, [value]() { return value; });
    }
    template <auto Value>
    ClassBuilder& Constant(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillStatelessSet<void, detail::ConstantValue<Value>>(set);
        reg_.AddStaticGetter(name, set);
        return *this;
    }

    // Static function `name` (called X.name(...)) with one or more overloads.
    template <class... F>
    ClassBuilder& Static(const std::string& name, F... overloads) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillSet<void>(set, std::move(overloads)...);
        reg_.AddStatic(name, set);
        return *this;
    }
    // Functions given as template arguments, Static<&Lamp::Find>("Find"): the script
    // function calls the matching one directly, reading nothing but its arguments on a
    // successful call.
    template <auto... Fns>
    requires(sizeof...(Fns) > 0) ClassBuilder& Static(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillFixedSet<void, Fns...>(set);
        reg_.AddStatic(name, set);
        return *this;
    }

    template <class G, class S>
    ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
        StaticReadOnly(name, std::move(getter));
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillSet<void>(set, std::move(setter));
        reg_.AddStaticSetter(name, set);
        return *this;
    }
    template <auto Getter, auto Setter>
    ClassBuilder& StaticProperty(const std::string& name) {
        StaticReadOnly<Getter>(name);
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillFixedSet<void, Setter>(set);
        reg_.AddStaticSetter(name, set);
        return *this;
    }
    template <class G>
    ClassBuilder& StaticReadOnly(const std::string& name, G getter) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillSet<void>(set, std::move(getter));
        reg_.AddStaticGetter(name, set);
        return *this;
    }
    template <auto Getter>
    ClassBuilder& StaticReadOnly(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillFixedSet<void, Getter>(set);
        reg_.AddStaticGetter(name, set);
        return *this;
    }

    // A hand-written static function, for the rare call no signature describes.
    ClassBuilder& Raw(const std::string& name, lua_CFunction function) {
        reg_.AddRawStatic(name, function);
        return *this;
    }

    // Makes the class table callable: X(args...) calls these overloads (the class table
    // itself is not passed). Delegate factories use it.
    template <class... F>
    ClassBuilder& CallHandler(F... overloads) {
        auto& set = reg_.NewSet("__call", detail::CallKind::Method);
        (set.overloads.push_back(detail::MakeStaticOverload(std::move(overloads))), ...);
        reg_.SetCallHandler(set);
        return *this;
    }

    // Names the parameters of the member added last, for the type stubs and the API
    // reference: .Static("Find", &Lamp::Find).Params({"name"}); a typed callback parameter
    // may name its own, {"onDone", {"ok"}}.
    ClassBuilder& Params(std::initializer_list<ParamName> names) {
        reg_.NameParams(names);
        return *this;
    }
    // One line describing the member added last: its hover text in the stubs and its
    // line in the API reference.
    ClassBuilder& Doc(const char* text) {
        reg_.Describe(text);
        return *this;
    }

    const std::string& name() const { return reg_.name(); }

  private:
    detail::OverloadSet& ctorSet() {
        if (!ctor_)
            ctor_ = &reg_.NewSet("New", detail::CallKind::Constructor);
        return *ctor_;
    }
    // (Re)stores New with every overload so far: a pushed set does not see later ones.
    void publishNew() { reg_.AddStatic("New", *ctor_); }
    detail::Registration reg_;
    detail::OverloadSet* ctor_ = nullptr;
};

// An enumeration: a table of read-only members (numbers) plus IntToEnum(n), which gives
// the member with value n, or nil when no member has it.
namespace detail {
// Creates the enumeration table `name`; returns the registry reference of its values.
int CreateEnumTable(LuaState& state, const std::string& name);
void AddEnumValue(LuaState& state, int valuesRef, const std::string& member, double value);
}  // namespace detail

template <class E>
class EnumBuilder {
  public:
    EnumBuilder(LuaState& state, const std::string& qualifiedName)
        : state_(state),
          valuesRef_(detail::CreateEnumTable(state, qualifiedName)),
          info_(state.classes().NewEnum(qualifiedName)) {}
    EnumBuilder& Value(const std::string& name, E value) {
        detail::AddEnumValue(state_, valuesRef_, name, static_cast<double>(value));
        info_.values.emplace_back(name, static_cast<double>(value));
        return *this;
    }

  private:
    LuaState& state_;
    int valuesRef_;
    detail::EnumInfo& info_;
};

// A static class: a table of functions and static members, without __tostring.
class LibraryBuilder {
  public:
    LibraryBuilder(LuaState& state, const std::string& qualifiedName);

    template <class... F>
    LibraryBuilder& Function(const std::string& name, F... overloads) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillSet<void>(set, std::move(overloads)...);
        reg_.AddStatic(name, set);
        return *this;
    }
    // Functions given as template arguments, as ClassBuilder::Static<Fns...>.
    template <auto... Fns>
    requires(sizeof...(Fns) > 0) LibraryBuilder& Function(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillFixedSet<void, Fns...>(set);
        reg_.AddStatic(name, set);
        return *this;
    }
    template <class G, class S>
    LibraryBuilder& Property(const std::string& name, G getter, S setter) {
        ReadOnly(name, std::move(getter));
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillSet<void>(set, std::move(setter));
        reg_.AddStaticSetter(name, set);
        return *this;
    }
    // Getter and setter given as template arguments, as ClassBuilder::StaticProperty.
    template <auto Getter, auto Setter>
    LibraryBuilder& Property(const std::string& name) {
        ReadOnly<Getter>(name);
        auto& set = reg_.NewSet(name, detail::CallKind::Setter);
        detail::FillFixedSet<void, Setter>(set);
        reg_.AddStaticSetter(name, set);
        return *this;
    }
    template <class G>
    LibraryBuilder& ReadOnly(const std::string& name, G getter) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillSet<void>(set, std::move(getter));
        reg_.AddStaticGetter(name, set);
        return *this;
    }
    template <auto Getter>
    LibraryBuilder& ReadOnly(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillFixedSet<void, Getter>(set);
        reg_.AddStaticGetter(name, set);
        return *this;
    }
    template <class V>
    LibraryBuilder& Constant(const std::string& name, V value) {
        return ReadOnly(name, [value]() { return value; });
    }
    template <auto Value>
    LibraryBuilder& Constant(const std::string& name) {
        auto& set = reg_.NewSet(name, detail::CallKind::Method);
        detail::FillStatelessSet<void, detail::ConstantValue<Value>>(set);
        reg_.AddStaticGetter(name, set);
        return *this;
    }
    LibraryBuilder& Raw(const std::string& name, lua_CFunction function) {
        reg_.AddRawStatic(name, function);
        return *this;
    }
    // As ClassBuilder::Params and ClassBuilder::Doc.
    LibraryBuilder& Params(std::initializer_list<ParamName> names) {
        reg_.NameParams(names);
        return *this;
    }
    LibraryBuilder& Doc(const char* text) {
        reg_.Describe(text);
        return *this;
    }

  private:
    detail::Registration reg_;
};

// A parameter that names a bound type: accepts a class table (Tessel.RESLoad) or its
// script name ("Tessel.RESLoad"), e.g. for adding or finding a component by type.
struct TypeName {
    std::string name;
};

template <>
struct Stack<TypeName> {
    static constexpr const char* kLuaType = "class";
    static void Push(lua_State* L, const TypeName& type) { Stack<std::string>::Push(L, type.name); }
    static TypeName Get(lua_State* L, int index);
    static bool Is(lua_State* L, int index);
};

}  // namespace script
