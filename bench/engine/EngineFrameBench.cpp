// One engine frame with 1,000, 10,000 and 100,000 updating components, against the
// baseline of a plain loop of as many virtual calls doing the same work.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "bench/engine/PlainObjects.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

// Counts heap allocations, to show that a steady frame makes none. (The replacement
// pairs malloc with free, which the compiler cannot see through.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> allocations{0};

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

namespace {

class Ticker : public engine::Component {
  public:
    int count = 0;

  protected:
    void Update() override { ++count; }
};

void BM_PlainVirtualLoop(benchmark::State& state) {
    const auto kComponents = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<plain::Base>> objects;
    for (int i = 0; i < kComponents; ++i)
        objects.push_back(plain::MakeTicker());
    for (auto _ : state) {
        for (auto& object : objects)
            object->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
}
BENCHMARK(BM_PlainVirtualLoop)->Arg(1000)->Arg(10000)->Arg(100000);

void BM_EngineFrame(benchmark::State& state) {
    const auto kComponents = static_cast<int>(state.range(0));
    engine::Engine& engine = engine::Engine::Get();
    engine.Reset();
    for (int i = 0; i < kComponents; ++i)
        engine::SceneObject::Create("ticker")->AddComponent<Ticker>();
    engine.Tick(1.f / 60.f);  // starts them; the engine learns they have no late update
    long allocationsBefore = allocations.load();
    for (auto _ : state) {
        engine.Tick(1.f / 60.f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponents);
    state.counters["allocations_per_frame"] =
        static_cast<double>(allocations.load() - allocationsBefore) /
        static_cast<double>(state.iterations());
    engine.Reset();
}
BENCHMARK(BM_EngineFrame)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
