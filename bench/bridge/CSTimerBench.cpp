// One CSTimer pass over 1,000 running timers and 1,000 cooldowns, against the same
// arithmetic over plain structs in a plain loop. Intervals are staggered so a few
// handlers fire each frame, as in a game.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bridge/CSTimer.h"

namespace {

constexpr int kTasks = 1000;
constexpr float kFrame = 1.f / 60.f;

float IntervalOf(int i) {
    return 0.1f + 0.001f * static_cast<float>(i % 100);
}

void BM_CSTimer_Pass(benchmark::State& state) {
    Tessel::CSTimer timer;
    long fired = 0;
    const Tessel::OnTimerUpdate onTimer([&fired] { ++fired; });
    const Tessel::OnCdUpdate onCd([&fired](float) { ++fired; });
    for (int i = 0; i < kTasks; ++i) {
        timer.SetupTimer("timer" + std::to_string(i), onTimer, IntervalOf(i), i % 2 == 0);
        // Long enough never to finish during the run.
        timer.SetupCoolDown("cd" + std::to_string(i), 1e9f, onCd, {}, IntervalOf(i), i % 2 == 0);
    }
    for (auto _ : state)
        timer.RunPass(kFrame, kFrame);
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * 2 * kTasks);
}

struct PlainTask {
    float interval, cumulative = 0.f;
    bool paused = false, scaled, valid = true;
};
struct PlainCooldown : PlainTask {
    float remain;
};

void BM_Baseline_PlainLoop(benchmark::State& state) {
    std::vector<PlainTask> timers;
    std::vector<PlainCooldown> cooldowns;
    for (int i = 0; i < kTasks; ++i) {
        timers.push_back({IntervalOf(i), 0.f, false, i % 2 == 0, true});
        cooldowns.push_back({{IntervalOf(i), 0.f, false, i % 2 == 0, true}, 1e9f});
    }
    long fired = 0;
    const float scaledDelta = kFrame, unscaledDelta = kFrame;
    for (auto _ : state) {
        for (PlainTask& task : timers) {
            if (!task.valid || task.paused)
                continue;
            task.cumulative += task.scaled ? scaledDelta : unscaledDelta;
            if (task.cumulative >= task.interval) {
                task.cumulative = 0.f;
                ++fired;
            }
        }
        for (PlainCooldown& task : cooldowns) {
            if (!task.valid || task.paused)
                continue;
            const float delta = task.scaled ? scaledDelta : unscaledDelta;
            task.remain -= delta;
            if (task.remain <= 0.f) {
                task.remain = 0.f;
                task.valid = false;
                ++fired;
            } else {
                task.cumulative += delta;
                if (task.cumulative >= task.interval) {
                    task.cumulative = 0.f;
                    ++fired;
                }
            }
        }
        benchmark::DoNotOptimize(fired);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 2 * kTasks);
}

BENCHMARK(BM_Baseline_PlainLoop);
BENCHMARK(BM_CSTimer_Pass);

}  // namespace

BENCHMARK_MAIN();
