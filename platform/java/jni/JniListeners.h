#pragma once
// Listener proxies on the Java VM: a C++ listener (java::Proxy) handed to Java becomes a
// java.lang.reflect.Proxy of its interface whose handler (tessel.jni.ListenerHandler)
// calls back into the listener on whatever Java thread the SDK uses. The listener is
// kept in a table while its Java proxy is reachable; the proxy's cleaner removes it.

#include <jni.h>

#include <cstddef>
#include <memory>

#include "platform/java/JavaProxy.h"

namespace java::jni {

// A Java proxy of the interface `type` for `listener`, as a local reference. Throws
// JavaException when the table is closed or Java refuses.
jobject NewListenerProxy(JNIEnv* env, std::shared_ptr<Proxy> listener, jclass type);

// Opens the table (the bridge starts), or closes it: the listeners are dropped, calls
// that arrive later are ignored, and Close returns once the calls running on other
// threads have returned.
void OpenListeners();
void CloseListeners();
// The listeners whose Java proxies are still alive.
std::size_t LiveListenerCount();

// Connects ListenerHandler's native methods (once, when the VM is kept).
void RegisterListenerNatives(JNIEnv* env, jclass handler);

}  // namespace java::jni
