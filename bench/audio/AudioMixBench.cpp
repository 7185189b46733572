// The mixer's cost per second of output (44.1 kHz stereo, in blocks of a tenth of a
// second, as the window feeds the device): 8 sources playing 22.05 kHz mono clips
// (resampled), at different volumes, two of them looping. The baseline, in the same run,
// is a plain loop that adds the same clips' samples, unresampled, into the same buffer:
// the floor for any mixer. Each reports "seconds_per_s", seconds of sound mixed per
// second of work.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace {

constexpr int kRate = 44100;
constexpr int kClipRate = 22050;
constexpr int kSources = 8;
constexpr int kBlock = kRate / 10;

std::vector<float> Tone(int index) {
    std::vector<float> samples(static_cast<std::size_t>(kClipRate) * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            0.2f * static_cast<float>(std::sin(0.01 * static_cast<double>(i) * (index + 1)));
    return samples;
}

void Report(benchmark::State& state) {
    state.counters["seconds_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void Mixer(benchmark::State& state) {
    engine::Log::SetStderrEnabled(false);
    engine::Engine::Get().Reset();
    for (int i = 0; i < kSources; ++i) {
        auto* clip = engine::AudioClip::Create("tone", 2 * kClipRate, 1, kClipRate);
        clip->SetData(Tone(i), 0);
        auto* source = engine::SceneObject::Create("speaker")->AddComponent<engine::AudioSource>();
        source->SetClip(clip);
        source->SetVolume(0.3f + 0.05f * i);
        source->SetLoop(i < 2);
        source->Play();
    }
    std::vector<float> out(static_cast<std::size_t>(kBlock) * 2);
    double start = 0.0;
    for (auto _ : state) {
        engine::AudioMixer::Mix(start, kRate, out);
        start = std::fmod(start + 0.1, 1.9);
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
    engine::Engine::Get().Reset();
}

void PlainSum(benchmark::State& state) {
    std::vector<std::vector<float>> clips;
    for (int i = 0; i < kSources; ++i)
        clips.push_back(Tone(i));
    std::vector<float> out(static_cast<std::size_t>(kBlock) * 2);
    std::size_t at = 0;
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.f);
        for (const std::vector<float>& clip : clips)
            for (std::size_t i = 0; i < out.size(); i += 2) {
                const float sample = clip[(at + i / 2) % clip.size()];
                out[i] += sample;
                out[i + 1] += sample;
            }
        at = (at + kBlock) % clips[0].size();
        benchmark::DoNotOptimize(out.data());
    }
    Report(state);
}

BENCHMARK(Mixer)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainSum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
