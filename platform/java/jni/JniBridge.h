#pragma once
// The Java bridge on a real Java VM: every class name no C++ backend is registered under
// is looked up through the VM's class loader, and static methods are called through JNI.
// A method is found by its name and the arguments given, as Java's own overload rules
// choose: a parameter takes an argument of its type, of a wider primitive type (an int
// fills a long or a double), or of a subclass or implemented interface (a listener
// fills its interface or Object; a number fills Integer, Number or Object). Lookups are
// cached inside; the classes stay reachable while the bridge is installed. Any thread.

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <jni.h>

#include "platform/java/JavaClass.h"

namespace java::jni {

class JniBridge final : public ClassResolver,
                        public ClassBackend,
                        public std::enable_shared_from_this<JniBridge> {
  public:
    // How one argument reaches its parameter.
    enum class Pass {
        Boolean,
        Int,
        IntAsLong,
        IntAsFloat,
        IntAsDouble,
        Double,
        BoxBoolean,
        BoxInt,
        BoxDouble,
        Object
    };

    // Puts the kept VM's classes behind JavaClass::ForName and opens the listener table.
    // Throws JavaException when no VM was kept.
    static std::shared_ptr<JniBridge> Install();
    // Takes the VM's classes away from JavaClass and closes the listener table (calls
    // that arrive later are dropped; returns once the running ones have returned).
    static void Close();

    ~JniBridge() override;

    std::shared_ptr<ClassBackend> Resolve(const std::string& name) override;
    bool CallStatic(const std::string& className, const std::string& method, ReturnType result,
                    const std::vector<Value>& args) override;

  private:
    struct Target {
        jmethodID method = nullptr;
        std::vector<Pass> passes;
    };

    JniBridge() = default;
    // A global reference to the class, found once.
    jclass ClassOf(JNIEnv* env, const std::string& name);
    const Target& TargetOf(JNIEnv* env, jclass type, const std::string& className,
                           const std::string& method, ReturnType result,
                           const std::vector<Value>& args, const std::vector<jclass>& naturals);

    std::mutex lock_;
    std::map<std::string, jclass, std::less<>> classes_;
    std::map<std::string, Target, std::less<>> targets_;
};

}  // namespace java::jni
