#include "platform/java/jni/JniOnLoad.h"

#include "platform/java/JavaValue.h"
#include "platform/java/jni/JniBridge.h"
#include "platform/java/jni/JniVm.h"

namespace java::jni {

jint OnLoadGame(JavaVM* vm) {
    const jint version = JniVm::OnLoad(vm);
    if (version == JNI_ERR)
        return JNI_ERR;
    try {
        JniBridge::Install();
    } catch (const JavaException&) {
        return JNI_ERR;
    }
    return version;
}

}  // namespace java::jni
