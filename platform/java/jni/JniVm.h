#pragma once
// The Java VM the bridge talks to, one per process: on a phone the VM that loaded the
// game (kept by OnLoad, which the library's JNI_OnLoad calls), on a desktop one that
// JvmLauncher started. Any thread may ask for its JNI environment: a thread the VM did
// not start is attached on first use (as a daemon, named "tessel-native") and detached
// when it ends.
//
// Classes are found through one class loader: the loader of the bridge's own Java
// class (on a phone the app's, which also found the SDK; on a desktop the system
// loader, which has the class path), so a lookup works alike on every thread.

#include <jni.h>

#include <string>

namespace java::jni {

// The classes and methods of the Java platform the bridge uses, found once.
struct JavaRefs {
    jclass classClass, methodClass, throwableClass, stackElementClass, stringClass;
    jclass booleanClass, integerClass, doubleClass, numberClass, longArrayClass;
    jclass handlerClass, runtimeExceptionClass;
    // The primitive types' Class objects: boolean.class, int.class, ...
    jclass booleanType, intType, longType, floatType, doubleType, voidType, shortType, byteType;
    jmethodID forName, getMethods, isAssignableFrom, isPrimitive, getClassLoader, className;
    jmethodID methodName, methodModifiers, methodParameterTypes, methodReturnType;
    jmethodID throwableToString, getStackTrace, stackElementToString;
    jmethodID booleanValueOf, integerValueOf, doubleValueOf;
    jmethodID booleanValue, numberIntValue, numberDoubleValue;
    jmethodID runtimeExceptionInit, makeProxy;
};

class JniVm {
  public:
    // From the game library's JNI_OnLoad: keeps `vm` and the loader of the bridge's own
    // class, and connects that class's native methods. Returns the JNI version the
    // library needs, or JNI_ERR when the bridge's class is missing from the app.
    static jint OnLoad(JavaVM* vm);
    // Keeps a VM this process created; `env` is the creating thread's environment.
    // Throws JavaException when the bridge's class cannot be found.
    static void Adopt(JavaVM* vm, JNIEnv* env);

    static bool started();
    // The calling thread's environment (attaching the thread when needed). Throws
    // JavaException when no VM was kept or the thread cannot be attached.
    static JNIEnv* Env();
    static const JavaRefs& refs();
    // The loader classes are found through (a global reference).
    static jobject classLoader();

  private:
    static void Keep(JavaVM* vm, JNIEnv* env, jclass handler);
};

// Releases every local reference made after it, whichever way the scope is left.
class LocalFrame {
  public:
    LocalFrame(JNIEnv* env, jint capacity);
    ~LocalFrame() { env_->PopLocalFrame(nullptr); }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

  private:
    JNIEnv* env_;
};

// When a Java exception is pending: clears it and throws JavaException with the
// exception's class and message and, when `withFrames`, the first frames of its stack.
void ThrowIfPending(JNIEnv* env, bool withFrames = true);

// Java strings from and to the bridge's UTF-8 (a null String reads as ""). Local refs.
jstring NewJavaString(JNIEnv* env, const std::string& utf8);
std::string StringOf(JNIEnv* env, jstring text);

// The class of a fully qualified name ("a.b.C", nested "a.b.C$D") through the bridge's
// loader, as a local reference; throws JavaException (ClassNotFoundException) if none.
jclass FindClass(JNIEnv* env, const std::string& name);

}  // namespace java::jni
