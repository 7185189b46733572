// Two costs of the script-side SDK component, each beside a baseline from the same run.
// 1. A query through CallSDK from Lua ("InterstitialIsReady": the log line, the action
//    dispatch, the facade and the simulator's answer) against a direct bound call of a
//    C++ method returning a boolean.
// 2. One answered rewarded video, from the SDK's answer to the script's onSdkCallback,
//    in frames and in time: with the simulator answering on the main thread and on its
//    own thread; the baseline is a bare routine that waits one frame and calls the
//    same Lua function.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/LuaManager.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/Time.h"
#include "platform/java/SdkSimulator.h"
#include "platform/script/Binding.h"
#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"

namespace {

constexpr int kCallsPerRun = 1000;

struct ReadyFlag {
    bool ready = true;
    bool IsReady() const { return ready; }
};

// A started host with an SDK component `sdk` whose table counts its results in `results`,
// and the simulator configured by `config` behind the SDK's class.
class Host {
  public:
    explicit Host(const std::string& config) {
        engine::Log::SetStderrEnabled(false);
        // The entry script from this folder, the base scripts from the source tree.
        script::FileLoader::Install(std::make_shared<script::SearchPathLoader>(
            std::vector<std::string>{TESSEL_SOURCE_DIR "/bench/sdk", TESSEL_SOURCE_DIR}));
        host_ = engine::SceneObject::Create("LuaManager")->AddComponent<Tessel::LuaManager>();
        engine::Engine::Get().Tick(0.f);
        simulator_ =
            java::SdkSimulator::Install(java::SdkSimulatorConfig::Parse(config, "bench.json"));
        script::ClassBuilder<ReadyFlag>(*host_->lua(), "Bench.ReadyFlag")
            .Constructor<>()
            .Method("IsReady", &ReadyFlag::IsReady);
        Function("Setup").Call();
    }
    ~Host() {
        simulator_->Stop();
        java::JavaClass::Register(java::SdkSimulator::kClassName, nullptr);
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

void QueryThroughCallSDK(benchmark::State& run) {
    Host host(R"({"queries": {"InterstitialIsReady": true}})");
    const script::LuaFunction queries = host.Function("queries");
    for (auto _ : run)
        queries.Call(kCallsPerRun);
    run.SetItemsProcessed(run.iterations() * kCallsPerRun);
}
BENCHMARK(QueryThroughCallSDK);

void DirectBoundBooleanCall(benchmark::State& run) {
    Host host("{}");
    const script::LuaFunction direct = host.Function("direct");
    for (auto _ : run)
        direct.Call(kCallsPerRun);
    run.SetItemsProcessed(run.iterations() * kCallsPerRun);
}
BENCHMARK(DirectBoundBooleanCall);

// Notes the first frame in which the listener's log line (written right after the SDK's
// answer ran the handlers) has appeared.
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
void AdRoundTrip(benchmark::State& run, const std::string& config) {
    Host host(config);
    AnswerWatch watch;
    const script::LuaFunction showAd = host.Function("showAd");
    engine::Engine& engine = engine::Engine::Get();
    long framesAfterAnswer = 0;
    long framesAfterCall = 0;
    for (auto _ : run) {
        watch.Reset();
        const int before = host.Results();
        showAd.Call();
        bool answeredBeforeFrame = false;
        for (int frame = 0; host.Results() == before; ++frame) {
            answeredBeforeFrame = watch.answered();
            engine.Tick(0.016f);
            ++framesAfterCall;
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
    run.counters["frames_call_to_callback"] = benchmark::Counter(
        static_cast<double>(framesAfterCall), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(
    AdRoundTrip, main_thread,
    R"({"thread": "main", "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");
BENCHMARK_CAPTURE(
    AdRoundTrip, sdk_thread,
    R"({"thread": "sdk", "answers": {"ShowRewardVideoAd": {"callback": "onReward"}}})");

// The floor: a routine on a component waits one frame and calls the script's function.
class Deferrer final : public engine::Component {};

engine::Routine DeliverNextFrame(script::LuaFunction deliver) {
    co_await engine::NextFrame{};
    deliver.Call(std::string(R"({"code":1,"func":"ShowRewardVideoAd","data":""})"));
}

void OneFrameDeferralBaseline(benchmark::State& run) {
    Host host("{}");
    auto* deferrer = engine::SceneObject::Create("Deferrer")->AddComponent<Deferrer>();
    const script::LuaFunction deliver = host.Function("deliver");
    engine::Engine& engine = engine::Engine::Get();
    long frames = 0;
    for (auto _ : run) {
        const int before = host.Results();
        deferrer->StartRoutine(DeliverNextFrame(deliver));
        while (host.Results() == before) {
            engine.Tick(0.016f);
            ++frames;
        }
    }
    run.counters["frames_answer_to_callback"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(OneFrameDeferralBaseline);

}  // namespace

BENCHMARK_MAIN();
