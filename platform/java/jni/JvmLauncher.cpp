#include "platform/java/jni/JvmLauncher.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "platform/java/JavaValue.h"
#include "platform/java/jni/JniBridge.h"
#include "platform/java/jni/JniVm.h"

namespace java::jni {
namespace {

using CreateJavaVm = jint(JNICALL*)(JavaVM**, void**, void*);

[[noreturn]] void Fail(const std::string& what) {
    throw JavaException("the Java VM cannot start: " + what);
}

std::string LibjvmPath() {
    if (const char* home = std::getenv("JAVA_HOME"); home != nullptr && *home != '\0')
        return (std::filesystem::path(home) / "lib" / "server" / "libjvm.so").string();
    return TESSEL_LIBJVM;
}

CreateJavaVm OpenLibjvm() {
    const std::string path = LibjvmPath();
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (library == nullptr)
        Fail(path + " does not load (" + dlerror() + "); set JAVA_HOME to a JDK");
    auto create = reinterpret_cast<CreateJavaVm>(dlsym(library, "JNI_CreateJavaVM"));
    if (create == nullptr)
        Fail(path + " has no JNI_CreateJavaVM");
    return create;
}

}  // namespace

const char* BridgeJarPath() {
    return TESSEL_JNI_JAR;
}

void StartJvm(const JvmOptions& options) {
    if (JniVm::started())
        Fail("a Java VM is running already");
    if (!std::filesystem::is_regular_file(BridgeJarPath()))
        Fail(std::string("the bridge's jar ") + BridgeJarPath() + " is missing");
    const CreateJavaVm create = OpenLibjvm();

    std::vector<std::string> texts = {"-Djava.class.path=" + std::string(BridgeJarPath()) +
                                          (options.classPath.empty() ? "" : ":") +
                                          options.classPath,
                                      "-Xrs"};
    texts.insert(texts.end(), options.options.begin(), options.options.end());
    std::vector<JavaVMOption> vmOptions;
    for (std::string& text : texts)
        vmOptions.push_back({text.data(), nullptr});
    if (options.vfprintf != nullptr)
        vmOptions.push_back(
            {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(options.vfprintf)});
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = static_cast<jint>(vmOptions.size());
    args.options = vmOptions.data();
    args.ignoreUnrecognized = JNI_FALSE;

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    const jint created = create(&vm, reinterpret_cast<void**>(&env), &args);
    if (created != JNI_OK)
        Fail("JNI_CreateJavaVM answered " + std::to_string(created) +
             " (an option it does not take?)");
    JniVm::Adopt(vm, env);
    JniBridge::Install();
}

}  // namespace java::jni
