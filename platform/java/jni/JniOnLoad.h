#pragma once
// For a host library that has its own JNI_OnLoad: call this from it and return its result.

#include <jni.h>

namespace java::jni {

// Keeps the VM, connects the bridge's native methods and installs the bridge. Returns
// the JNI version the bridge needs, or JNI_ERR when the app lacks the bridge's class
// (tessel.jni.ListenerHandler, in tessel-jni.jar).
jint OnLoadGame(JavaVM* vm);

}  // namespace java::jni
