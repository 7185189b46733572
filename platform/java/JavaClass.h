#pragma once
// The Java bridge's class handles: a class is found by its fully qualified name and its
// static methods are called by name with an argument list. What stands behind a class
// name is a ClassBackend registered under it (on a desktop: the SDK simulator, or a
// test's recording fake). Any thread.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/java/JavaValue.h"

namespace java {

enum class ReturnType { Void, Boolean };

class ClassBackend {
  public:
    virtual ~ClassBackend() = default;
    // Runs the static method `method` of the class; the boolean result for
    // ReturnType::Boolean, false for Void. Throws JavaException when the class has no
    // such method taking these arguments and giving this result.
    virtual bool CallStatic(const std::string& className, const std::string& method,
                            ReturnType result, const std::vector<Value>& args) = 0;
};

// Finds the classes no backend is registered under (on a Java VM: every class its
// loader finds). Throws JavaException when there is no such class.
class ClassResolver {
  public:
    virtual ~ClassResolver() = default;
    virtual std::shared_ptr<ClassBackend> Resolve(const std::string& name) = 0;
};

class JavaClass {
  public:
    // The class of that name: the backend registered under it, else the resolver's;
    // throws JavaException ("java.lang.ClassNotFoundException: NAME") when neither has it.
    // A registered class found before on the same thread, and registered unchanged since,
    // is found again without the registry's lock.
    static JavaClass ForName(std::string_view name);

    // Puts `backend` behind the class name (replacing any other); null removes it.
    static void Register(const std::string& name, std::shared_ptr<ClassBackend> backend);
    // Puts `resolver` behind every name not registered (replacing any other); null removes it.
    static void SetResolver(std::shared_ptr<ClassResolver> resolver);

    const std::string& name() const { return bound_->name; }
    // Static calls with no result and with a boolean result.
    void CallStatic(const std::string& method, const std::vector<Value>& args) const;
    bool CallStaticBoolean(const std::string& method, const std::vector<Value>& args) const;

    // A class name and the backend standing behind it, shared by the handles found for it.
    struct Bound {
        std::string name;
        std::shared_ptr<ClassBackend> backend;
    };

  private:
    explicit JavaClass(std::shared_ptr<const Bound> bound) : bound_(std::move(bound)) {}

    std::shared_ptr<const Bound> bound_;
};

}  // namespace java
