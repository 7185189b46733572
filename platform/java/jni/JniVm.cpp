#include "platform/java/jni/JniVm.h"

#include <algorithm>
#include <atomic>
#include <climits>

#include "platform/java/JavaValue.h"
#include "platform/java/jni/JniListeners.h"
#include "platform/java/jni/Utf16.h"

namespace java::jni {
namespace {

constexpr jint kVersion = JNI_VERSION_1_6;
constexpr const char* kHandlerClass = "tessel/jni/ListenerHandler";
// An error shows this many frames of the Java stack, and at most this much text.
constexpr jsize kFramesShown = 5;
constexpr std::size_t kMaxErrorText = 4096;

struct Kept {
    std::atomic<JavaVM*> vm{nullptr};
    JavaRefs refs{};
    jobject loader = nullptr;
};

// Never destroyed: Java threads may still call in while the process exits.
Kept& State() {
    static Kept* kept = new Kept;
    return *kept;
}

// Detaches a thread that Env attached, when the thread ends.
struct Attachment {
    JavaVM* vm = nullptr;
    ~Attachment() {
        if (vm != nullptr)
            vm->DetachCurrentThread();
    }
};
thread_local Attachment attachment;

[[noreturn]] void Fail(const std::string& what) {
    throw JavaException(what);
}

jclass GlobalClass(JNIEnv* env, const char* name) {
    jclass local = env->FindClass(name);
    ThrowIfPending(env, false);
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

jclass PrimitiveType(JNIEnv* env, jclass box) {
    const jfieldID field = env->GetStaticFieldID(box, "TYPE", "Ljava/lang/Class;");
    ThrowIfPending(env, false);
    jobject local = env->GetStaticObjectField(box, field);
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

jmethodID Method(JNIEnv* env, jclass type, const char* name, const char* signature,
                 bool isStatic = false) {
    const jmethodID id = isStatic ? env->GetStaticMethodID(type, name, signature)
                                  : env->GetMethodID(type, name, signature);
    ThrowIfPending(env, false);
    return id;
}

JavaRefs FindRefs(JNIEnv* env, jclass handler) {
    JavaRefs r{};
    r.classClass = GlobalClass(env, "java/lang/Class");
    r.methodClass = GlobalClass(env, "java/lang/reflect/Method");
    r.throwableClass = GlobalClass(env, "java/lang/Throwable");
    r.stackElementClass = GlobalClass(env, "java/lang/StackTraceElement");
    r.stringClass = GlobalClass(env, "java/lang/String");
    r.booleanClass = GlobalClass(env, "java/lang/Boolean");
    r.integerClass = GlobalClass(env, "java/lang/Integer");
    r.doubleClass = GlobalClass(env, "java/lang/Double");
    r.numberClass = GlobalClass(env, "java/lang/Number");
    r.longArrayClass = GlobalClass(env, "[J");
    r.runtimeExceptionClass = GlobalClass(env, "java/lang/RuntimeException");
    r.handlerClass = static_cast<jclass>(env->NewGlobalRef(handler));

    r.booleanType = PrimitiveType(env, r.booleanClass);
    r.intType = PrimitiveType(env, r.integerClass);
    r.doubleType = PrimitiveType(env, r.doubleClass);
    for (auto [field, box] : {std::pair{&r.longType, "java/lang/Long"},
                              {&r.floatType, "java/lang/Float"},
                              {&r.voidType, "java/lang/Void"},
                              {&r.shortType, "java/lang/Short"},
                              {&r.byteType, "java/lang/Byte"}}) {
        jclass boxClass = env->FindClass(box);
        ThrowIfPending(env, false);
        *field = PrimitiveType(env, boxClass);
        env->DeleteLocalRef(boxClass);
    }

    r.forName = Method(env, r.classClass, "forName",
                       "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", true);
    r.getMethods = Method(env, r.classClass, "getMethods", "()[Ljava/lang/reflect/Method;");
    r.isAssignableFrom = Method(env, r.classClass, "isAssignableFrom", "(Ljava/lang/Class;)Z");
    r.isPrimitive = Method(env, r.classClass, "isPrimitive", "()Z");
    r.getClassLoader = Method(env, r.classClass, "getClassLoader", "()Ljava/lang/ClassLoader;");
    r.className = Method(env, r.classClass, "getName", "()Ljava/lang/String;");
    r.methodName = Method(env, r.methodClass, "getName", "()Ljava/lang/String;");
    r.methodModifiers = Method(env, r.methodClass, "getModifiers", "()I");
    r.methodParameterTypes =
        Method(env, r.methodClass, "getParameterTypes", "()[Ljava/lang/Class;");
    r.methodReturnType = Method(env, r.methodClass, "getReturnType", "()Ljava/lang/Class;");
    r.throwableToString = Method(env, r.throwableClass, "toString", "()Ljava/lang/String;");
    r.getStackTrace =
        Method(env, r.throwableClass, "getStackTrace", "()[Ljava/lang/StackTraceElement;");
    r.stackElementToString = Method(env, r.stackElementClass, "toString", "()Ljava/lang/String;");
    r.booleanValueOf = Method(env, r.booleanClass, "valueOf", "(Z)Ljava/lang/Boolean;", true);
    r.integerValueOf = Method(env, r.integerClass, "valueOf", "(I)Ljava/lang/Integer;", true);
    r.doubleValueOf = Method(env, r.doubleClass, "valueOf", "(D)Ljava/lang/Double;", true);
    r.booleanValue = Method(env, r.booleanClass, "booleanValue", "()Z");
    r.numberIntValue = Method(env, r.numberClass, "intValue", "()I");
    r.numberDoubleValue = Method(env, r.numberClass, "doubleValue", "()D");
    r.runtimeExceptionInit =
        Method(env, r.runtimeExceptionClass, "<init>", "(Ljava/lang/String;)V");
    r.makeProxy = Method(env, handler, "proxy", "(JLjava/lang/Class;)Ljava/lang/Object;", true);
    return r;
}

std::string Bounded(std::string text) {
    if (text.size() > kMaxErrorText) {
        text.resize(kMaxErrorText);
        text += "...";
    }
    return text;
}

// The text of an exception object; never throws into Java, never leaves one pending.
std::string Describe(JNIEnv* env, jthrowable thrown, bool withFrames) {
    const JavaRefs& r = State().refs;
    if (r.throwableToString == nullptr)  // while the bridge's own references are found
        return "java.lang.Error: the Java bridge cannot start";
    env->PushLocalFrame(kFramesShown + 8);
    auto text = static_cast<jstring>(env->CallObjectMethod(thrown, r.throwableToString));
    std::string out = env->ExceptionCheck() ? "java.lang.Throwable" : StringOf(env, text);
    env->ExceptionClear();
    if (withFrames) {
        auto frames = static_cast<jobjectArray>(env->CallObjectMethod(thrown, r.getStackTrace));
        const jsize count =
            env->ExceptionCheck() || frames == nullptr ? 0 : env->GetArrayLength(frames);
        env->ExceptionClear();
        for (jsize i = 0; i < std::min(count, kFramesShown); ++i) {
            jobject frame = env->GetObjectArrayElement(frames, i);
            auto line = static_cast<jstring>(env->CallObjectMethod(frame, r.stackElementToString));
            if (!env->ExceptionCheck())
                out += "\n\tat " + StringOf(env, line);
            env->ExceptionClear();
            env->DeleteLocalRef(line);
            env->DeleteLocalRef(frame);
        }
    }
    env->PopLocalFrame(nullptr);
    return Bounded(std::move(out));
}

}  // namespace

void JniVm::Keep(JavaVM* vm, JNIEnv* env, jclass handler) {
    Kept& kept = State();
    if (kept.vm.load() != nullptr)
        Fail("java.lang.IllegalStateException: a Java VM is kept already");
    kept.refs = FindRefs(env, handler);
    jobject loader = env->CallObjectMethod(handler, kept.refs.getClassLoader);
    ThrowIfPending(env, false);
    kept.loader = env->NewGlobalRef(loader);
    env->DeleteLocalRef(loader);
    RegisterListenerNatives(env, handler);
    kept.vm.store(vm, std::memory_order_release);
}

jint JniVm::OnLoad(JavaVM* vm) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), kVersion) != JNI_OK)
        return JNI_ERR;
    // Here FindClass uses the loader of the class that loaded the game's library.
    jclass handler = env->FindClass(kHandlerClass);
    if (handler == nullptr) {
        env->ExceptionClear();
        return JNI_ERR;
    }
    try {
        Keep(vm, env, handler);
    } catch (const JavaException&) {
        env->DeleteLocalRef(handler);
        return JNI_ERR;
    }
    env->DeleteLocalRef(handler);
    return kVersion;
}

void JniVm::Adopt(JavaVM* vm, JNIEnv* env) {
    jclass handler = env->FindClass(kHandlerClass);
    ThrowIfPending(env, false);
    Keep(vm, env, handler);
    env->DeleteLocalRef(handler);
}

bool JniVm::started() {
    return State().vm.load(std::memory_order_acquire) != nullptr;
}

JNIEnv* JniVm::Env() {
    JavaVM* vm = State().vm.load(std::memory_order_acquire);
    if (vm == nullptr)
        Fail("java.lang.IllegalStateException: no Java VM is running");
    JNIEnv* env = nullptr;
    const jint found = vm->GetEnv(reinterpret_cast<void**>(&env), kVersion);
    if (found == JNI_OK)
        return env;
    if (found != JNI_EDETACHED)
        Fail("java.lang.IllegalStateException: the Java VM does not offer JNI 1.6");
    JavaVMAttachArgs args{kVersion, const_cast<char*>("tessel-native"), nullptr};
#ifdef __ANDROID__
    const jint attached = vm->AttachCurrentThreadAsDaemon(&env, &args);
#else
    const jint attached = vm->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args);
#endif
    if (attached != JNI_OK)
        Fail("java.lang.IllegalStateException: the thread cannot be attached to the Java VM");
    attachment.vm = vm;
    return env;
}

const JavaRefs& JniVm::refs() {
    return State().refs;
}

jobject JniVm::classLoader() {
    return State().loader;
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity) : env_(env) {
    if (env->PushLocalFrame(capacity) != JNI_OK)
        ThrowIfPending(env);
}

void ThrowIfPending(JNIEnv* env, bool withFrames) {
    if (!env->ExceptionCheck())  // cheaper than ExceptionOccurred, which makes a reference
        return;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    std::string text = Describe(env, thrown, withFrames);
    env->DeleteLocalRef(thrown);
    throw JavaException(text);
}

jstring NewJavaString(JNIEnv* env, const std::string& utf8) {
    const std::u16string utf16 = Utf16FromUtf8(utf8);
    if (utf16.size() > static_cast<std::size_t>(INT_MAX))
        Fail("java.lang.OutOfMemoryError: a string too long for Java");
    jstring text = env->NewString(reinterpret_cast<const jchar*>(utf16.data()),
                                  static_cast<jsize>(utf16.size()));
    ThrowIfPending(env);
    return text;
}

std::string StringOf(JNIEnv* env, jstring text) {
    if (text == nullptr)
        return {};
    const jsize length = env->GetStringLength(text);
    std::u16string utf16(static_cast<std::size_t>(length), u'\0');
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(utf16.data()));
    return Utf8FromUtf16(utf16);
}

jclass FindClass(JNIEnv* env, const std::string& name) {
    const JavaRefs& r = State().refs;
    jstring javaName = NewJavaString(env, name);
    auto found = static_cast<jclass>(
        env->CallStaticObjectMethod(r.classClass, r.forName, javaName, JNI_TRUE, State().loader));
    env->DeleteLocalRef(javaName);
    ThrowIfPending(env, false);
    return found;
}

}  // namespace java::jni
