// TextureHelper's CPU work on a 1024 x 512 texture, each beside a baseline of the same run:
// dithering against reading and writing the pixels plus a plain per-channel quantisation
// (no error diffusion); resizing to 256 x 128 against writing the same target pixels
// without sampling.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "assets/TextureHelper.h"
#include "platform/engine/Engine.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 512;

engine::Texture2D* NoiseTexture() {
    engine::Texture2D* texture = engine::Texture2D::Create(kWidth, kHeight);
    std::vector<engine::Color> colors(static_cast<size_t>(kWidth) * kHeight);
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.f;
    };
    for (engine::Color& c : colors)
        c = {next(), next(), next(), 1.f};
    texture->SetPixels(colors);
    return texture;
}

void Baseline_PixelsWithPlainQuantise(benchmark::State& state) {
    engine::Texture2D* texture = NoiseTexture();
    for (auto _ : state) {
        std::vector<engine::Color> pixels = texture->GetPixels();
        for (engine::Color& c : pixels)
            c = {std::floor(c.r * 16.f) / 15.f, std::floor(c.g * 16.f) / 15.f,
                 std::floor(c.b * 16.f) / 15.f, std::floor(c.a * 16.f) / 15.f};
        texture->SetPixels(pixels);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(Baseline_PixelsWithPlainQuantise)->Unit(benchmark::kMillisecond);

void Dithering(benchmark::State& state) {
    engine::Texture2D* texture = NoiseTexture();
    for (auto _ : state) {
        Tessel::TextureHelper::Dithering(texture);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(Dithering)->Unit(benchmark::kMillisecond);

void Baseline_WriteTargetPixels(benchmark::State& state) {
    engine::Texture2D* source = NoiseTexture();
    std::vector<engine::Color> colors(static_cast<size_t>(kWidth / 4) * (kHeight / 4));
    for (auto _ : state) {
        engine::Texture2D* target = engine::Texture2D::Create(kWidth / 4, kHeight / 4);
        colors[0] = source->GetPixel(0, 0);
        target->SetPixels(colors);
        target->Apply();
        engine::Engine::DestroyImmediate(target);
        engine::AssetStore::CollectDead();
    }
    state.SetItemsProcessed(state.iterations() * colors.size());
}
BENCHMARK(Baseline_WriteTargetPixels)->Unit(benchmark::kMillisecond);

void ResizeTexture(benchmark::State& state) {
    engine::Texture2D* source = NoiseTexture();
    for (auto _ : state) {
        engine::Texture2D* target =
            Tessel::TextureHelper::ResizeTexture(source, kWidth / 4, kHeight / 4, false);
        benchmark::DoNotOptimize(target);
        engine::Engine::DestroyImmediate(target);
        engine::AssetStore::CollectDead();
    }
    state.SetItemsProcessed(state.iterations() * (kWidth / 4) * (kHeight / 4));
}
BENCHMARK(ResizeTexture)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
