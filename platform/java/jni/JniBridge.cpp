#include "platform/java/jni/JniBridge.h"

#include <climits>
#include <optional>
#include <type_traits>

#include "platform/java/JavaProxy.h"
#include "platform/java/jni/JniListeners.h"
#include "platform/java/jni/JniVm.h"

namespace java::jni {
namespace {

// java.lang.reflect.Modifier.STATIC
constexpr jint kStaticModifier = 0x0008;

using Pass = JniBridge::Pass;

bool Assignable(JNIEnv* env, jclass to, jclass from) {
    const bool assignable =
        env->CallBooleanMethod(to, JniVm::refs().isAssignableFrom, from) == JNI_TRUE;
    ThrowIfPending(env);
    return assignable;
}

bool IsPrimitive(JNIEnv* env, jclass type) {
    const bool primitive = env->CallBooleanMethod(type, JniVm::refs().isPrimitive) == JNI_TRUE;
    ThrowIfPending(env);
    return primitive;
}

// How a parameter of type `param` takes the argument, if it can; `natural` is the Java
// class of a reference argument (String, long[], a listener's interface).
std::optional<Pass> PassFor(JNIEnv* env, jclass param, const Value& arg, jclass natural) {
    const JavaRefs& r = JniVm::refs();
    const auto is = [&](jclass type) { return env->IsSameObject(param, type) == JNI_TRUE; };
    if (std::holds_alternative<bool>(arg)) {
        if (is(r.booleanType))
            return Pass::Boolean;
        if (Assignable(env, param, r.booleanClass))
            return Pass::BoxBoolean;
    } else if (std::holds_alternative<std::int32_t>(arg)) {
        if (is(r.intType))
            return Pass::Int;
        if (is(r.longType))
            return Pass::IntAsLong;
        if (is(r.floatType))
            return Pass::IntAsFloat;
        if (is(r.doubleType))
            return Pass::IntAsDouble;
        if (Assignable(env, param, r.integerClass))
            return Pass::BoxInt;
    } else if (std::holds_alternative<double>(arg)) {
        if (is(r.doubleType))
            return Pass::Double;
        if (Assignable(env, param, r.doubleClass))
            return Pass::BoxDouble;
    } else if (Assignable(env, param, natural)) {
        return Pass::Object;
    }
    return std::nullopt;
}

// The place of a primitive type in Java's widening order (int, long, float, double).
int WideningRank(JNIEnv* env, jclass type) {
    const JavaRefs& r = JniVm::refs();
    const jclass order[] = {r.intType, r.longType, r.floatType, r.doubleType};
    for (int rank = 0; rank < 4; ++rank) {
        if (env->IsSameObject(type, order[rank]))
            return rank;
    }
    return -1;
}

// Whether parameter type `a` is at least as specific as `b` for the same argument:
// the same type, a narrower primitive, a primitive against a boxed type, or a subtype.
bool AtLeastAsSpecific(JNIEnv* env, jclass a, jclass b) {
    if (env->IsSameObject(a, b))
        return true;
    const bool aPrimitive = IsPrimitive(env, a);
    const bool bPrimitive = IsPrimitive(env, b);
    if (aPrimitive && bPrimitive) {
        const int aRank = WideningRank(env, a);
        return aRank >= 0 && aRank <= WideningRank(env, b);
    }
    if (aPrimitive != bPrimitive)
        return aPrimitive;
    return Assignable(env, b, a);
}

struct Candidate {
    jobject method;              // local
    std::vector<jclass> params;  // local
    std::vector<Pass> passes;
};

bool MoreSpecificOrSame(JNIEnv* env, const Candidate& a, const Candidate& b) {
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        if (!AtLeastAsSpecific(env, a.params[i], b.params[i]))
            return false;
    }
    return true;
}

// The candidate at least as specific as every other, as Java picks an overload.
const Candidate* MostSpecific(JNIEnv* env, const std::vector<Candidate>& candidates) {
    for (const Candidate& candidate : candidates) {
        bool best = true;
        for (const Candidate& other : candidates) {
            if (&other != &candidate && !MoreSpecificOrSame(env, candidate, other)) {
                best = false;
                break;
            }
        }
        if (best)
            return &candidate;
    }
    return nullptr;
}

std::string Described(const std::string& className, const std::string& method, ReturnType result,
                      const std::vector<Value>& args) {
    return className + "." + method + SignatureOf(args) +
           (result == ReturnType::Boolean ? " returning boolean" : "");
}

// The method `m` as a candidate when it is a static method of that name taking these
// arguments with the wanted result. Only a candidate keeps local references.
std::optional<Candidate> CandidateOf(JNIEnv* env, jobject m, const std::string& method,
                                     jclass wantedResult, const std::vector<Value>& args,
                                     const std::vector<jclass>& naturals) {
    const JavaRefs& r = JniVm::refs();
    auto name = static_cast<jstring>(env->CallObjectMethod(m, r.methodName));
    ThrowIfPending(env);
    const bool sameName = StringOf(env, name) == method;
    env->DeleteLocalRef(name);
    if (!sameName)
        return std::nullopt;
    const jint modifiers = env->CallIntMethod(m, r.methodModifiers);
    ThrowIfPending(env);
    if ((modifiers & kStaticModifier) == 0)
        return std::nullopt;
    auto returned = static_cast<jclass>(env->CallObjectMethod(m, r.methodReturnType));
    ThrowIfPending(env);
    const bool sameResult = env->IsSameObject(returned, wantedResult) == JNI_TRUE;
    env->DeleteLocalRef(returned);
    if (!sameResult)
        return std::nullopt;
    auto params = static_cast<jobjectArray>(env->CallObjectMethod(m, r.methodParameterTypes));
    ThrowIfPending(env);
    Candidate candidate{m, {}, {}};
    const bool countMatches = env->GetArrayLength(params) == static_cast<jsize>(args.size());
    for (std::size_t i = 0; countMatches && i < args.size(); ++i) {
        auto param = static_cast<jclass>(env->GetObjectArrayElement(params, static_cast<jsize>(i)));
        candidate.params.push_back(param);
        const std::optional<Pass> pass = PassFor(env, param, args[i], naturals[i]);
        if (!pass)
            break;
        candidate.passes.push_back(*pass);
    }
    env->DeleteLocalRef(params);
    if (countMatches && candidate.passes.size() == args.size())
        return candidate;
    for (jclass param : candidate.params)
        env->DeleteLocalRef(param);
    return std::nullopt;
}

// The Java values of the arguments: primitives as they are, the others as local
// references (Strings, long[] and listener proxies); `naturals` gets each reference's
// class (null for primitives).
std::vector<jvalue> JavaValuesOf(JNIEnv* env, const std::vector<Value>& args,
                                 const std::vector<jclass>& listenerTypes,
                                 std::vector<jclass>& naturals) {
    const JavaRefs& r = JniVm::refs();
    std::vector<jvalue> values(args.size());
    naturals.assign(args.size(), nullptr);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::visit(
            [&](const auto& held) {
                using T = std::decay_t<decltype(held)>;
                if constexpr (std::is_same_v<T, bool>) {
                    values[i].z = held ? JNI_TRUE : JNI_FALSE;
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    values[i].i = held;
                } else if constexpr (std::is_same_v<T, double>) {
                    values[i].d = held;
                } else if constexpr (std::is_same_v<T, std::string>) {
                    values[i].l = NewJavaString(env, held);
                    naturals[i] = r.stringClass;
                } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
                    if (held.size() > static_cast<std::size_t>(INT_MAX))
                        throw JavaException("java.lang.OutOfMemoryError: a long[] too long");
                    jlongArray array = env->NewLongArray(static_cast<jsize>(held.size()));
                    ThrowIfPending(env);
                    env->SetLongArrayRegion(array, 0, static_cast<jsize>(held.size()),
                                            reinterpret_cast<const jlong*>(held.data()));
                    values[i].l = array;
                    naturals[i] = r.longArrayClass;
                } else {
                    values[i].l = NewListenerProxy(env, held, listenerTypes[i]);
                    naturals[i] = listenerTypes[i];
                }
            },
            args[i]);
    }
    return values;
}

// Boxes and widens the values as the chosen method's parameters need.
std::vector<jvalue> Passed(JNIEnv* env, const std::vector<jvalue>& values,
                           const std::vector<Pass>& passes) {
    const JavaRefs& r = JniVm::refs();
    std::vector<jvalue> passed(values);
    for (std::size_t i = 0; i < passes.size(); ++i) {
        switch (passes[i]) {
            case Pass::IntAsLong:
                passed[i].j = values[i].i;
                break;
            case Pass::IntAsFloat:
                passed[i].f = static_cast<jfloat>(values[i].i);
                break;
            case Pass::IntAsDouble:
                passed[i].d = values[i].i;
                break;
            case Pass::BoxBoolean:
                passed[i].l =
                    env->CallStaticObjectMethod(r.booleanClass, r.booleanValueOf, values[i].z);
                break;
            case Pass::BoxInt:
                passed[i].l =
                    env->CallStaticObjectMethod(r.integerClass, r.integerValueOf, values[i].i);
                break;
            case Pass::BoxDouble:
                passed[i].l =
                    env->CallStaticObjectMethod(r.doubleClass, r.doubleValueOf, values[i].d);
                break;
            case Pass::Boolean:
            case Pass::Int:
            case Pass::Double:
            case Pass::Object:
                break;
        }
        ThrowIfPending(env);
    }
    return passed;
}

std::shared_ptr<JniBridge>& Installed() {
    static auto* installed = new std::shared_ptr<JniBridge>;
    return *installed;
}
std::mutex& InstallLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

}  // namespace

std::shared_ptr<JniBridge> JniBridge::Install() {
    if (!JniVm::started())
        throw JavaException("java.lang.IllegalStateException: no Java VM is running");
    std::shared_ptr<JniBridge> bridge(new JniBridge);
    {
        std::lock_guard guard(InstallLock());
        Installed() = bridge;
    }
    OpenListeners();
    JavaClass::SetResolver(bridge);
    return bridge;
}

void JniBridge::Close() {
    JavaClass::SetResolver(nullptr);
    CloseListeners();
    std::lock_guard guard(InstallLock());
    Installed().reset();
}

JniBridge::~JniBridge() {
    if (classes_.empty())
        return;
    try {
        JNIEnv* env = JniVm::Env();
        for (const auto& [name, type] : classes_)
            env->DeleteGlobalRef(type);
    } catch (const JavaException&) {
        // The thread cannot reach the VM any more: the references go with the process.
    }
}

jclass JniBridge::ClassOf(JNIEnv* env, const std::string& name) {
    {
        std::lock_guard guard(lock_);
        const auto found = classes_.find(name);
        if (found != classes_.end())
            return found->second;
    }
    jclass local = FindClass(env, name);
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    std::lock_guard guard(lock_);
    const auto [kept, added] = classes_.emplace(name, global);
    if (!added)  // another thread found it meanwhile
        env->DeleteGlobalRef(global);
    return kept->second;
}

std::shared_ptr<ClassBackend> JniBridge::Resolve(const std::string& name) {
    ClassOf(JniVm::Env(), name);
    return shared_from_this();
}

const JniBridge::Target& JniBridge::TargetOf(JNIEnv* env, jclass type, const std::string& className,
                                             const std::string& method, ReturnType result,
                                             const std::vector<Value>& args,
                                             const std::vector<jclass>& naturals) {
    const std::string key = Described(className, method, result, args);
    {
        std::lock_guard guard(lock_);
        const auto found = targets_.find(key);
        if (found != targets_.end())
            return found->second;
    }
    const JavaRefs& r = JniVm::refs();
    auto methods = static_cast<jobjectArray>(env->CallObjectMethod(type, r.getMethods));
    ThrowIfPending(env);
    const jsize count = env->GetArrayLength(methods);
    LocalFrame frame(env, 8 + count * static_cast<jint>(args.size() + 1));
    const jclass wantedResult = result == ReturnType::Boolean ? r.booleanType : r.voidType;
    std::vector<Candidate> candidates;
    for (jsize i = 0; i < count; ++i) {
        jobject m = env->GetObjectArrayElement(methods, i);
        if (auto candidate = CandidateOf(env, m, method, wantedResult, args, naturals))
            candidates.push_back(std::move(*candidate));
        else
            env->DeleteLocalRef(m);
    }
    if (candidates.empty())
        throw JavaException("java.lang.NoSuchMethodError: no static method " + key);
    const Candidate* chosen = MostSpecific(env, candidates);
    if (chosen == nullptr)
        throw JavaException("java.lang.NoSuchMethodError: " + std::to_string(candidates.size()) +
                            " static methods take " + key + " and none is the most specific");
    Target target{env->FromReflectedMethod(chosen->method), chosen->passes};
    std::lock_guard guard(lock_);
    return targets_.emplace(key, std::move(target)).first->second;
}

bool JniBridge::CallStatic(const std::string& className, const std::string& method,
                           ReturnType result, const std::vector<Value>& args) {
    JNIEnv* env = JniVm::Env();
    LocalFrame frame(env, 16 + 2 * static_cast<jint>(args.size()));
    const jclass type = ClassOf(env, className);
    std::vector<jclass> listenerTypes(args.size(), nullptr);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (const auto* listener = std::get_if<std::shared_ptr<Proxy>>(&args[i])) {
            if (!*listener)
                throw JavaException("java.lang.NullPointerException: a null listener for " +
                                    className + "." + method);
            listenerTypes[i] = ClassOf(env, (*listener)->interfaceName());
        }
    }
    std::vector<jclass> naturals;
    const std::vector<jvalue> values = JavaValuesOf(env, args, listenerTypes, naturals);
    const Target& target = TargetOf(env, type, className, method, result, args, naturals);
    const std::vector<jvalue> passed = Passed(env, values, target.passes);
    bool answer = false;
    if (result == ReturnType::Boolean)
        answer = env->CallStaticBooleanMethodA(type, target.method, passed.data()) == JNI_TRUE;
    else
        env->CallStaticVoidMethodA(type, target.method, passed.data());
    ThrowIfPending(env);
    return answer;
}

}  // namespace java::jni
