#pragma once
// Maps script-visible component type names to factories, for adding components by
// name and for lookups by type name (a lookup also finds derived types).
//
//   engine::ComponentRegistry::Register<MainThreadRun>("Tessel.MainThreadRun");

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/engine/Component.h"

namespace engine {

class ComponentRegistry {
  public:
    using Factory = std::function<std::unique_ptr<Component>()>;
    using Matcher = bool (*)(const Component&);

    template <class T>
    static void Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        Factory factory;
        if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
            factory = [] { return std::unique_ptr<Component>(new T()); };
        Add(std::move(name), typeid(T), std::move(factory),
            [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; });
    }

    // A new component of the named type; nullptr when the name is unknown or the type
    // cannot be made without arguments.
    static std::unique_ptr<Component> Create(std::string_view name);
    static bool Contains(std::string_view name);
    // Every registered name, in the order of registration.
    static std::vector<std::string> Names();
    // Whether `component` is of the named type or derives from it; false for unknown names.
    static bool IsA(const Component& component, std::string_view name);
    // The registered name of the component's exact type; empty if unregistered.
    static std::string_view NameOf(const Component& component);

  private:
    struct Entry {
        std::string name;
        std::type_index type;
        Factory factory;
        Matcher matcher;
    };
    static void Add(std::string name, std::type_index type, Factory factory, Matcher matcher);
    static std::vector<Entry>& Entries();
    static const Entry* FindByName(std::string_view name);
};

namespace detail {
template <class T>
struct ComponentRegistration {
    explicit ComponentRegistration(const char* name) { ComponentRegistry::Register<T>(name); }
};
}  // namespace detail

}  // namespace engine

// Registers a component type at start-up from the file that defines it. (A static
// library drops files nothing refers to; call Register directly where that matters.)
// The counter keeps the names apart where several sources share a translation unit.
#define TESSEL_REGISTER_COMPONENT(Type, name)                                          \
    static const ::engine::detail::ComponentRegistration<Type> TESSEL_REGISTRATION_ID( \
        __COUNTER__) {                                                                 \
        name                                                                           \
    }
#define TESSEL_REGISTRATION_ID(count) TESSEL_REGISTRATION_ID_(count)
#define TESSEL_REGISTRATION_ID_(count) tesselComponentRegistration_##count
