#include "platform/java/JavaClass.h"

#include <map>
#include <mutex>

namespace java {
namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<ClassBackend>, std::less<>> classes;
    std::shared_ptr<ClassResolver> resolver;
};

// Never destroyed: a thread still running at exit may look a class up.
Registry& Classes() {
    static Registry* registry = new Registry;
    return *registry;
}

}  // namespace

JavaClass JavaClass::ForName(const std::string& name) {
    Registry& registry = Classes();
    std::shared_ptr<ClassResolver> resolver;
    {
        std::lock_guard guard(registry.lock);
        auto found = registry.classes.find(name);
        if (found != registry.classes.end())
            return JavaClass(name, found->second);
        resolver = registry.resolver;
    }
    if (!resolver)
        throw JavaException("java.lang.ClassNotFoundException: " + name);
    return JavaClass(name, resolver->Resolve(name));
}

void JavaClass::SetResolver(std::shared_ptr<ClassResolver> resolver) {
    Registry& registry = Classes();
    std::lock_guard guard(registry.lock);
    registry.resolver = std::move(resolver);
}

void JavaClass::Register(const std::string& name, std::shared_ptr<ClassBackend> backend) {
    Registry& registry = Classes();
    std::lock_guard guard(registry.lock);
    if (backend)
        registry.classes[name] = std::move(backend);
    else
        registry.classes.erase(name);
}

void JavaClass::CallStatic(const std::string& method, const std::vector<Value>& args) const {
    backend_->CallStatic(name_, method, ReturnType::Void, args);
}

bool JavaClass::CallStaticBoolean(const std::string& method, const std::vector<Value>& args) const {
    return backend_->CallStatic(name_, method, ReturnType::Boolean, args);
}

}  // namespace java
