#include "apps/tessel/RunJvm.h"

#include <CLI/CLI.hpp>

#ifdef TESSEL_HAS_JNI
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/java/JavaValue.h"
#include "platform/java/jni/JniBridge.h"
#include "platform/java/jni/JvmLauncher.h"
#endif

namespace tessel_tool {
namespace {

#ifdef TESSEL_HAS_JNI
// Closes the bridge when the application quits, as the simulator stops then.
class JavaBridgeCloser final : public engine::Component {
  protected:
    void OnApplicationQuit() override { java::jni::JniBridge::Close(); }
    void OnDestroy() override { java::jni::JniBridge::Close(); }
};
#endif

}  // namespace

void AddJvmOptions(CLI::App* command, JvmRunOptions& options) {
    CLI::Option* jvm = command->add_option(
        "--jvm", options.classPath,
        "Run the platform SDK as Java classes from this class path (directories and jars, "
        "':'-separated) in a Java VM, instead of the simulator (see docs/sdk.md)");
    command
        ->add_option("--jvm-option", options.options,
                     "A further option for the Java VM, as on a java command line "
                     "(-Xmx256m, -Xcheck:jni, -Dname=value); repeatable")
        ->needs(jvm)
        ->allow_extra_args(false);
    if (CLI::Option* sdk = command->get_option_no_throw("--sdk"))
        jvm->excludes(sdk);
}

bool StartJvmSdk(const JvmRunOptions& options) {
    if (options.classPath.empty())
        return false;
#ifdef TESSEL_HAS_JNI
    try {
        java::jni::StartJvm({options.classPath, options.options});
    } catch (const java::JavaException& error) {
        throw CLI::ParseError(error.what(), 2);
    }
    engine::SceneObject* object = engine::SceneObject::Create("JavaBridge");
    engine::Engine::DontDestroyOnLoad(object);
    object->AddComponent<JavaBridgeCloser>();
    return true;
#else
    throw CLI::ParseError(
        "cannot run against Java classes: this build has no Java bridge (configure with "
        "TESSEL_JNI=ON and a JDK)",
        2);
#endif
}

}  // namespace tessel_tool
