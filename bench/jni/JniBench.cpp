// The Java bridge on JNI (a real Java VM), each figure beside its baseline from the same run.
// 1. A static call with a String and an int from Lua through the bridge's facade
//    (JavaClass::ForName + CallStaticBoolean, the class found afresh per call, as ZendroApp
//    does): answered by a Java class through JNI, and by a C++ class backend registered
//    under the same name (the desktop simulator's path); the floor is a bare JNI call from
//    C++ with a cached class and method (make the String, call, drop the reference).
// 2. A query through CallSDK ("InterstitialIsReady": the log line, the action, the facade)
//    answered by the example's Java SDK class against the desktop simulator.
// 3. One rewarded video from the SDK's answer to the script's onSdkCallback, in frames:
//    answered on a Java thread of the example SDK against the simulator's own thread.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/LuaManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/java/JavaClass.h"
#include "platform/java/SdkSimulator.h"
#include "platform/java/jni/JniVm.h"
#include "platform/java/jni/JvmLauncher.h"
#include "platform/script/Binding.h"
#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"

namespace {

constexpr int kCallsPerRun = 1000;
constexpr const char* kTargetClass = "tessel.bench.Target";

void StartVmOnce() {
    if (!java::jni::JniVm::started())
        java::jni::StartJvm({TESSEL_JNI_BENCH_CLASSPATH, {"-Dzendro.example.quiet=true"}});
}

// What Lua calls: the facade's way to a static method.
struct Bridge {
    bool Check(const std::string& text, int number) const {
        return java::JavaClass::ForName(kTargetClass)
            .CallStaticBoolean("check", {text, std::int32_t{number}});
    }
};

// The same method answered in C++, as the simulator answers: the signature checked, then
// the result.
class CppTarget final : public java::ClassBackend {
  public:
    bool CallStatic(const std::string& className, const std::string& method,
                    java::ReturnType result, const std::vector<java::Value>& args) override {
        const auto* text = args.size() == 2 ? std::get_if<std::string>(&args[0]) : nullptr;
        const auto* number = args.size() == 2 ? std::get_if<std::int32_t>(&args[1]) : nullptr;
        if (method != "check" || result != java::ReturnType::Boolean || !text || !number)
            throw java::JavaException("java.lang.NoSuchMethodError: " + className + "." + method);
        return static_cast<std::int32_t>(text->size()) + *number > 0;
    }
};

enum class Sdk { Java, Simulator };

// A started host with an SDK component whose table counts its results in `results`; the
// SDK's class is the example's Java class or the simulator configured by `config`.
class Host {
  public:
    Host(Sdk sdk, const std::string& config) {
        StartVmOnce();
        engine::Log::SetStderrEnabled(false);
        script::FileLoader::Install(std::make_shared<script::SearchPathLoader>(
            std::vector<std::string>{TESSEL_SOURCE_DIR "/bench/jni", TESSEL_SOURCE_DIR}));
        host_ = engine::SceneObject::Create("LuaManager")->AddComponent<Tessel::LuaManager>();
        engine::Engine::Get().Tick(0.f);
        if (sdk == Sdk::Simulator)
            simulator_ =
                java::SdkSimulator::Install(java::SdkSimulatorConfig::Parse(config, "bench.json"));
        script::ClassBuilder<Bridge>(*host_->lua(), "Bench.Bridge")
            .Constructor<>()
            .Method("Check", &Bridge::Check);
        Function("Setup").Call();
    }
    ~Host() {
        if (simulator_) {
            simulator_->Stop();
            java::JavaClass::Register(java::SdkSimulator::kClassName, nullptr);
        }
        engine::Engine::Get().Reset();
        script::FileLoader::Install(nullptr);
        engine::Log::SetStderrEnabled(true);
    }

    script::LuaFunction Function(const std::string& name) {
        return host_->lua()->GetFunction(name);
    }
    int Results() { return static_cast<int>(host_->lua()->GetGlobal("results").asNumber()); }

  private:
    Tessel::LuaManager* host_ = nullptr;
    std::shared_ptr<java::SdkSimulator> simulator_;
};

void StringIntCallFromLua(benchmark::State& run, bool javaClass) {
    Host host(Sdk::Java, "{}");
    if (!javaClass)
        java::JavaClass::Register(kTargetClass, std::make_shared<CppTarget>());
    const script::LuaFunction checks = host.Function("checks");
    for (auto _ : run)
        checks.Call(kCallsPerRun);
    java::JavaClass::Register(kTargetClass, nullptr);
    run.SetItemsProcessed(run.iterations() * kCallsPerRun);
}
BENCHMARK_CAPTURE(StringIntCallFromLua, jni, true);
BENCHMARK_CAPTURE(StringIntCallFromLua, cpp_backend, false);

void BareJniStringIntCall(benchmark::State& run) {
    StartVmOnce();
    JNIEnv* env = java::jni::JniVm::Env();
    jclass target = java::jni::FindClass(env, kTargetClass);
    const jmethodID check = env->GetStaticMethodID(target, "check", "(Ljava/lang/String;I)Z");
    for (auto _ : run) {
        for (int i = 0; i < kCallsPerRun; ++i) {
            jstring text = env->NewStringUTF("level-3");
            benchmark::DoNotOptimize(env->CallStaticBooleanMethod(target, check, text, i));
            env->DeleteLocalRef(text);
        }
    }
    env->DeleteLocalRef(target);
    run.SetItemsProcessed(run.iterations() * kCallsPerRun);
}
BENCHMARK(BareJniStringIntCall);

void QueryThroughCallSDK(benchmark::State& run, Sdk sdk) {
    Host host(sdk, R"({"queries": {"InterstitialIsReady": true}})");
    const script::LuaFunction queries = host.Function("queries");
    for (auto _ : run)
        queries.Call(kCallsPerRun);
    run.SetItemsProcessed(run.iterations() * kCallsPerRun);
}
BENCHMARK_CAPTURE(QueryThroughCallSDK, java_sdk, Sdk::Java);
BENCHMARK_CAPTURE(QueryThroughCallSDK, simulator, Sdk::Simulator);

// Notes that the listener's log line (written right after the SDK's answer ran the
// handlers) has appeared.
class AnswerWatch {
  public:
    AnswerWatch()
        : handler_([this](const std::string& message, const std::string&, engine::LogSeverity) {
              if (message == "OnRewardListener_onReward ")
                  answered_.store(true, std::memory_order_release);
          }) {
        engine::Log::Subscribe(handler_);
    }
    ~AnswerWatch() { engine::Log::Unsubscribe(handler_); }
    void Reset() { answered_.store(false); }
    bool answered() const { return answered_.load(std::memory_order_acquire); }

  private:
    std::atomic<bool> answered_{false};
    engine::Log::Handler handler_;
};

// Ticks until the script has one more result; counts the frames after the answer.
void AdRoundTrip(benchmark::State& run, Sdk sdk) {
    Host host(sdk,
              R"({"thread": "sdk", "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");
    AnswerWatch watch;
    const script::LuaFunction showAd = host.Function("showAd");
    engine::Engine& engine = engine::Engine::Get();
    long framesAfterAnswer = 0;
    for (auto _ : run) {
        watch.Reset();
        const int before = host.Results();
        showAd.Call();
        for (int frame = 0; host.Results() == before; ++frame) {
            const bool answeredBeforeFrame = watch.answered();
            engine.Tick(0.016f);
            if (answeredBeforeFrame)
                ++framesAfterAnswer;
            if (frame > 100'000) {
                run.SkipWithError("no result");
                return;
            }
        }
    }
    run.counters["frames_answer_to_callback"] = benchmark::Counter(
        static_cast<double>(framesAfterAnswer), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(AdRoundTrip, java_thread, Sdk::Java);
BENCHMARK_CAPTURE(AdRoundTrip, simulator_thread, Sdk::Simulator);

}  // namespace

BENCHMARK_MAIN();
