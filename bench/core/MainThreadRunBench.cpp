// Hand-over throughput: four producer threads queue small callables while the main
// thread drains once per frame. Baseline: a plain mutex + deque of std::function
// drained the same way (one dequeue per lock).

#include <benchmark/benchmark.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/MainThreadRun.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace {

constexpr int kProducers = 4;
constexpr int kItemsPerProducer = 50'000;
constexpr long kItems = long{kProducers} * kItemsPerProducer;

class PlainQueue {
  public:
    void Push(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    void Drain() {
        std::function<void()> work;
        while (Take(work))
            work();
    }

  private:
    bool Take(std::function<void()>& work) {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return false;
        work = std::move(queue_.front());
        queue_.pop_front();
        return true;
    }
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

// Runs the producers and calls `frame` until every item has run.
template <class Push, class Frame>
void RunHandOver(const long& consumed, Push push, Frame frame) {
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&push] {
            for (int i = 0; i < kItemsPerProducer; ++i)
                push();
        });
    while (consumed < kItems)
        frame();
    for (auto& producer : producers)
        producer.join();
}

void BM_MainThreadRun_RunOnMainThread(benchmark::State& state) {
    engine::Log::SetStderrEnabled(false);
    engine::Engine::Get().Reset();
    auto* run = engine::SceneObject::Create("launcher")->AddComponent<Tessel::MainThreadRun>();
    for (auto _ : state) {
        long consumed = 0;
        RunHandOver(
            consumed, [&] { run->RunOnMainThread([&consumed] { ++consumed; }); },
            [] { engine::Engine::Get().Tick(1.f / 30.f); });
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    engine::Engine::Get().Reset();
}

// The same with named engine callbacks (as script functions arrive): one allocation each.
void BM_MainThreadRun_RunOnMainThread_NamedCallback(benchmark::State& state) {
    engine::Log::SetStderrEnabled(false);
    engine::Engine::Get().Reset();
    auto* run = engine::SceneObject::Create("launcher")->AddComponent<Tessel::MainThreadRun>();
    for (auto _ : state) {
        long consumed = 0;
        RunHandOver(
            consumed,
            [&] {
                run->RunOnMainThread(
                    Tessel::MainThreadRun::Action([&consumed] { ++consumed; }, "Bench.Item"));
            },
            [] { engine::Engine::Get().Tick(1.f / 30.f); });
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    engine::Engine::Get().Reset();
}

void BM_Baseline_MutexDequeQueue(benchmark::State& state) {
    PlainQueue queue;
    for (auto _ : state) {
        long consumed = 0;
        RunHandOver(
            consumed, [&] { queue.Push([&consumed] { ++consumed; }); }, [&] { queue.Drain(); });
    }
    state.SetItemsProcessed(state.iterations() * kItems);
}

BENCHMARK(BM_Baseline_MutexDequeQueue)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThreadRun_RunOnMainThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainThreadRun_RunOnMainThread_NamedCallback)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
