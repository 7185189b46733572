#include "platform/java/jni/JniListeners.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/java/JavaValue.h"
#include "platform/java/jni/JniVm.h"

namespace java::jni {
namespace {

class ListenerTable {
  public:
    jlong Add(std::shared_ptr<Proxy> listener) {
        std::lock_guard guard(lock_);
        if (!open_)
            throw JavaException("java.lang.IllegalStateException: the Java bridge is closed");
        const jlong id = next_++;
        live_.emplace(id, std::move(listener));
        return id;
    }

    void Release(jlong id) {
        std::shared_ptr<Proxy> released;  // destroyed outside the lock: it may call out
        std::lock_guard guard(lock_);
        const auto found = live_.find(id);
        if (found == live_.end())
            return;
        released = std::move(found->second);
        live_.erase(found);
    }

    // The listener for a call, counted as running until Leave; null when the table is
    // closed or the id unknown.
    std::shared_ptr<Proxy> Enter(jlong id) {
        std::lock_guard guard(lock_);
        const auto found = live_.find(id);
        if (!open_ || found == live_.end())
            return nullptr;
        ++running_;
        ++callsOnThisThread_;
        return found->second;
    }
    void Leave() {
        std::lock_guard guard(lock_);
        --running_;
        --callsOnThisThread_;
        done_.notify_all();
    }

    void Open() {
        std::lock_guard guard(lock_);
        open_ = true;
    }

    void Close() {
        std::unordered_map<jlong, std::shared_ptr<Proxy>> dropped;
        std::unique_lock guard(lock_);
        open_ = false;
        dropped.swap(live_);
        // A listener that closes the bridge from inside its call waits for the others only.
        done_.wait(guard, [this] { return running_ == callsOnThisThread_; });
        guard.unlock();
    }

    std::size_t size() {
        std::lock_guard guard(lock_);
        return live_.size();
    }

  private:
    std::mutex lock_;
    std::condition_variable done_;
    std::unordered_map<jlong, std::shared_ptr<Proxy>> live_;
    jlong next_ = 1;
    bool open_ = false;
    int running_ = 0;
    static thread_local int callsOnThisThread_;
};

thread_local int ListenerTable::callsOnThisThread_ = 0;

// Never destroyed: the VM's cleaner and SDK threads may call in while the process exits.
ListenerTable& Table() {
    static ListenerTable* table = new ListenerTable;
    return *table;
}

std::string ClassNameOf(JNIEnv* env, jclass type) {
    auto name = static_cast<jstring>(env->CallObjectMethod(type, JniVm::refs().className));
    ThrowIfPending(env);
    std::string text = StringOf(env, name);
    env->DeleteLocalRef(name);
    return text;
}

// A callback argument by its declared parameter type.
Value ValueOf(JNIEnv* env, jclass type, jobject arg) {
    const JavaRefs& r = JniVm::refs();
    Value value;
    if (env->IsSameObject(type, r.booleanType)) {
        value = env->CallBooleanMethod(arg, r.booleanValue) == JNI_TRUE;
    } else if (env->IsSameObject(type, r.intType) || env->IsSameObject(type, r.shortType) ||
               env->IsSameObject(type, r.byteType)) {
        value = static_cast<std::int32_t>(env->CallIntMethod(arg, r.numberIntValue));
    } else if (env->IsSameObject(type, r.doubleType) || env->IsSameObject(type, r.floatType)) {
        value = static_cast<double>(env->CallDoubleMethod(arg, r.numberDoubleValue));
    } else if (env->IsSameObject(type, r.stringClass)) {
        value = StringOf(env, static_cast<jstring>(arg));
    } else if (env->IsSameObject(type, r.longArrayClass)) {
        std::vector<std::int64_t> longs;
        if (arg != nullptr) {
            auto array = static_cast<jlongArray>(arg);
            longs.resize(static_cast<std::size_t>(env->GetArrayLength(array)));
            env->GetLongArrayRegion(array, 0, static_cast<jsize>(longs.size()),
                                    reinterpret_cast<jlong*>(longs.data()));
        }
        value = std::move(longs);
    } else {
        throw JavaException(
            "java.lang.IllegalArgumentException: a Tessel listener takes no parameter of type " +
            ClassNameOf(env, type));
    }
    ThrowIfPending(env);
    return value;
}

std::vector<Value> ValuesOf(JNIEnv* env, jobjectArray types, jobjectArray args) {
    const jsize count = env->GetArrayLength(args);
    if (env->GetArrayLength(types) != count)
        throw JavaException("java.lang.IllegalArgumentException: argument count mismatch");
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        LocalFrame frame(env, 4);
        auto type = static_cast<jclass>(env->GetObjectArrayElement(types, i));
        jobject arg = env->GetObjectArrayElement(args, i);
        values.push_back(ValueOf(env, type, arg));
    }
    return values;
}

// Turns a C++ failure into a Java RuntimeException thrown at the Java caller.
void ThrowIntoJava(JNIEnv* env, const std::string& what) {
    env->ExceptionClear();
    const JavaRefs& r = JniVm::refs();
    try {
        jstring message = NewJavaString(env, what);
        auto error = static_cast<jthrowable>(
            env->NewObject(r.runtimeExceptionClass, r.runtimeExceptionInit, message));
        if (error != nullptr)
            env->Throw(error);
    } catch (const JavaException&) {
        env->ThrowNew(r.runtimeExceptionClass, "a Tessel listener failed");
    }
}

void JNICALL Call(JNIEnv* env, jclass, jlong id, jstring method, jobjectArray types,
                  jobjectArray args) {
    ListenerTable& table = Table();
    const std::shared_ptr<Proxy> listener = table.Enter(id);
    if (!listener)
        return;
    try {
        listener->Invoke(StringOf(env, method), ValuesOf(env, types, args));
    } catch (const std::exception& error) {
        ThrowIntoJava(env, error.what());
    } catch (...) {
        ThrowIntoJava(env, "a Tessel listener failed");
    }
    table.Leave();
}

void JNICALL Release(JNIEnv*, jclass, jlong id) {
    Table().Release(id);
}

}  // namespace

jobject NewListenerProxy(JNIEnv* env, std::shared_ptr<Proxy> listener, jclass type) {
    const JavaRefs& r = JniVm::refs();
    const jlong id = Table().Add(std::move(listener));
    jobject proxy = env->CallStaticObjectMethod(r.handlerClass, r.makeProxy, id, type);
    if (env->ExceptionCheck())
        Table().Release(id);
    ThrowIfPending(env);
    return proxy;
}

void OpenListeners() {
    Table().Open();
}

void CloseListeners() {
    Table().Close();
}

std::size_t LiveListenerCount() {
    return Table().size();
}

void RegisterListenerNatives(JNIEnv* env, jclass handler) {
    const JNINativeMethod methods[] = {
        {const_cast<char*>("call"),
         const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Class;[Ljava/lang/Object;)V"),
         reinterpret_cast<void*>(&Call)},
        {const_cast<char*>("release"), const_cast<char*>("(J)V"),
         reinterpret_cast<void*>(&Release)},
    };
    env->RegisterNatives(handler, methods, 2);
    ThrowIfPending(env, false);
}

}  // namespace java::jni
