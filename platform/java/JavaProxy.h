#pragma once
// A listener proxy: an object that implements one Java interface, named by its fully
// qualified name. The Java side calls its methods by name with typed arguments; the
// proxy runs the method of that name whose parameter types take the arguments, as a
// Java proxy dispatches an interface call. Derived classes implement their methods in
// their constructor; after that the method table never changes, so callbacks may come
// from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/java/JavaValue.h"

namespace java {

class Proxy {
  public:
    explicit Proxy(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}
    virtual ~Proxy() = default;
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    const std::string& interfaceName() const { return interfaceName_; }

    // Runs the method named `method` whose parameters take `args` (an int also goes to a
    // double parameter, as Java widens it). Throws JavaException when the interface has
    // no such method; an error inside the method leaves it unchanged.
    void Invoke(const std::string& method, const std::vector<Value>& args) const;

  protected:
    // Adds a method taking parameters of the types P (bool, std::int32_t, double,
    // std::string).
    template <class... P>
    void Implement(std::string name, std::type_identity_t<std::function<void(P...)>> body) {
        methods_.push_back({std::move(name), &Accepts<P...>,
                            [body = std::move(body)](const std::vector<Value>& args) {
                                CallWith<P...>(body, args, std::index_sequence_for<P...>{});
                            }});
    }

  private:
    struct Method {
        std::string name;
        bool (*accepts)(const std::vector<Value>& args);
        std::function<void(const std::vector<Value>& args)> call;
    };

    template <class P>
    static bool Takes(const Value& value) {
        if constexpr (std::is_same_v<P, double>)
            return std::holds_alternative<double>(value) ||
                   std::holds_alternative<std::int32_t>(value);
        else
            return std::holds_alternative<P>(value);
    }
    template <class P>
    static P As(const Value& value) {
        if constexpr (std::is_same_v<P, double>) {
            if (const auto* number = std::get_if<std::int32_t>(&value))
                return *number;
        }
        return std::get<P>(value);
    }
    template <class... P>
    static bool Accepts(const std::vector<Value>& args) {
        if (args.size() != sizeof...(P))
            return false;
        std::size_t index = 0;
        return (Takes<P>(args[index++]) && ...);
    }
    template <class... P, std::size_t... I>
    static void CallWith(const std::function<void(P...)>& body, const std::vector<Value>& args,
                         std::index_sequence<I...>) {
        body(As<P>(args[I])...);
    }

    std::string interfaceName_;
    std::vector<Method> methods_;
};

}  // namespace java
