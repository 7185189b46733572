#include "platform/java/JavaClass.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

namespace java {
namespace {

struct Registry {
    std::mutex lock;
    std::map<std::string, std::shared_ptr<const JavaClass::Bound>, std::less<>> classes;
    std::shared_ptr<ClassResolver> resolver;
    // Counts the changes of `classes`; written under the lock.
    std::atomic<std::uint64_t> generation{0};
};

// Never destroyed: a thread still running at exit may look a class up.
Registry& Classes() {
    static Registry* registry = new Registry;
    return *registry;
}

// The registered class this thread found last, valid while the registry's generation is
// the one it was found in. Held weakly: a removed backend is not kept alive by a thread.
struct LastFound {
    std::uint64_t generation = 0;
    std::weak_ptr<const JavaClass::Bound> bound;
};

}  // namespace

JavaClass JavaClass::ForName(std::string_view name) {
    thread_local LastFound last;
    Registry& registry = Classes();
    if (last.generation == registry.generation.load(std::memory_order_acquire)) {
        std::shared_ptr<const Bound> bound = last.bound.lock();
        if (bound && bound->name == name)
            return JavaClass(std::move(bound));
    }
    std::shared_ptr<ClassResolver> resolver;
    {
        std::lock_guard guard(registry.lock);
        auto found = registry.classes.find(name);
        if (found != registry.classes.end()) {
            last = {registry.generation.load(std::memory_order_relaxed), found->second};
            return JavaClass(found->second);
        }
        resolver = registry.resolver;
    }
    if (!resolver)
        throw JavaException("java.lang.ClassNotFoundException: " + std::string(name));
    std::string className(name);
    std::shared_ptr<ClassBackend> backend = resolver->Resolve(className);
    return JavaClass(
        std::make_shared<const Bound>(Bound{std::move(className), std::move(backend)}));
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
        registry.classes[name] = std::make_shared<const Bound>(Bound{name, std::move(backend)});
    else
        registry.classes.erase(name);
    registry.generation.fetch_add(1, std::memory_order_release);
}

void JavaClass::CallStatic(const std::string& method, const std::vector<Value>& args) const {
    bound_->backend->CallStatic(bound_->name, method, ReturnType::Void, args);
}

bool JavaClass::CallStaticBoolean(const std::string& method, const std::vector<Value>& args) const {
    return bound_->backend->CallStatic(bound_->name, method, ReturnType::Boolean, args);
}

}  // namespace java
