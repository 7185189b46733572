// The entry the phone's Java VM calls when it loads the game's library: it keeps the VM
// and installs the bridge. Linked into that library as the tessel_java_jni_onload object
// library; a host with its own JNI_OnLoad calls java::jni::OnLoadGame from it instead.

#include "platform/java/jni/JniOnLoad.h"

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    return java::jni::OnLoadGame(vm);
}
