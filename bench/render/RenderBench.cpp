// One 1280x720 frame drawn by the software renderer, each beside a baseline from the
// same run: a plain loop that samples and blends the same number of pixels, with no
// scene walk, no layout and no mapping (the floor for any renderer that draws them).
// 1. The example game's screen: a full-screen backdrop, a 256x256 portrait, a title,
//    a button with its label, a slider with its fill and caption, a turned icon and a
//    caption under the portrait (as its scripts build it).
// 2. 1,000 sprites of 48x48 pixels from one 64x64 texture (bilinear), every third one
//    turned; 3. the same with 10,000 sprites.
// The renderer runs on 1, 2 and all of the machine's threads (the argument); the
// baseline is one thread. Each reports frames per second ("fps") and the pixels blended
// per frame ("pixels"); the ratio is the frame's time over its baseline's.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Rasterizer.h"
#include "platform/render/TextLayout.h"
#include "platform/render/UiRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace {

using engine::Color;
using engine::SceneObject;
using engine::Vector2;
namespace ui = engine::ui;
namespace render = engine::render;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kSprites = 1000;

engine::Texture2D* Texture() {
    auto* texture = engine::Texture2D::Create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            texture->SetPixel(x, y, {x / 63.f, y / 63.f, 0.5f, (x + y) % 7 ? 1.f : 0.5f});
    texture->Apply();
    return texture;
}

// Builds a scene and counts the pixels it covers, which the baseline blends.
class Scene {
  public:
    Scene() {
        engine::Log::SetStderrEnabled(false);
        engine::Engine::Get().Reset();
        canvas_ = SceneObject::Create("Canvas")->AddComponent<ui::Canvas>();
        canvas_->SetReferenceResolution({kWidth, kHeight});
        sprite_ = engine::Sprite::Create(Texture(), {0.f, 0.f, 64.f, 64.f}, {0.5f, 0.5f});
    }
    ~Scene() { engine::Engine::Get().Reset(); }

    // Centred at (x, y) from the canvas's centre, w by h.
    SceneObject* Node(SceneObject* parent, float x, float y, float w, float h) {
        auto* object =
            SceneObject::Create("Element", &(parent ? parent : &canvas_->sceneObject())->node());
        auto* rect = object->AddComponent<ui::RectTransform>();
        rect->SetAnchoredPosition({x, y});
        rect->SetSizeDelta({w, h});
        return object;
    }
    ui::Image* Image(SceneObject* parent, float x, float y, float w, float h, Color color) {
        auto* image = Node(parent, x, y, w, h)->AddComponent<ui::Image>();
        image->SetColor(color);
        pixels_ += static_cast<long>(w * h);
        return image;
    }
    void Label(SceneObject* parent, float w, float h, const std::string& text, int size) {
        auto* label = Node(parent, 0.f, 0.f, w, h)->AddComponent<ui::Text>();
        label->SetText(text);
        label->SetFontSize(size);
        label->SetAlignment(ui::TextAnchor::MiddleCenter);
        render::Font& font = *render::Font::Default();
        for (const auto& line : render::LayoutText(text, font, size, w, true))
            for (const auto& glyph : line.glyphs) {
                const render::Glyph& bitmap = font.GlyphOf(glyph.codepoint, size);
                pixels_ += static_cast<long>(bitmap.width) * bitmap.height;
            }
    }

    void BuildExampleScreen() {
        Image(nullptr, 0.f, 0.f, kWidth, kHeight, {0.12f, 0.14f, 0.22f, 1.f});
        Label(Node(nullptr, 0.f, 300.f, 800.f, 80.f), 800.f, 80.f, "Strike Demo", 48);
        Image(nullptr, -420.f, 40.f, 256.f, 256.f, {1.f, 1.f, 1.f, 1.f})->SetSprite(sprite_);
        Label(Node(nullptr, -420.f, -120.f, 300.f, 40.f), 300.f, 40.f, "hero_idle", 24);
        auto* boost = Image(nullptr, 0.f, -200.f, 240.f, 80.f, {0.2f, 0.45f, 0.85f, 1.f});
        Label(&boost->sceneObject(), 240.f, 80.f, "Boost", 32);
        Label(Node(nullptr, -300.f, -300.f, 160.f, 30.f), 160.f, 30.f, "Volume", 24);
        auto* volume = Image(nullptr, 0.f, -300.f, 400.f, 30.f, {0.3f, 0.3f, 0.4f, 1.f});
        Image(&volume->sceneObject(), -80.f, 0.f, 240.f, 30.f, {0.3f, 0.8f, 0.5f, 1.f});
        Image(nullptr, 560.f, 300.f, 64.f, 64.f, {1.f, 0.6f, 0.2f, 1.f})
            ->node()
            .SetLocalEulerAngles({0.f, 0.f, 20.f});
    }

    void BuildSprites() { BuildSpriteCount(kSprites); }
    void BuildManySprites() { BuildSpriteCount(10 * kSprites); }
    void BuildSpriteCount(int count) {
        std::uint32_t seed = 12345;
        auto next = [&seed](int range) {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>((seed >> 8) % static_cast<std::uint32_t>(range));
        };
        for (int i = 0; i < count; ++i) {
            auto* image =
                Image(nullptr, next(kWidth - 48) - (kWidth - 48) / 2.f,
                      next(kHeight - 48) - (kHeight - 48) / 2.f, 48.f, 48.f, {1.f, 1.f, 1.f, 0.9f});
            image->SetSprite(sprite_);
            if (i % 3 == 0)
                image->node().SetLocalEulerAngles({0.f, 0.f, next(360)});
        }
    }

    long pixels() const { return pixels_; }

  private:
    ui::Canvas* canvas_ = nullptr;
    engine::Sprite* sprite_ = nullptr;
    long pixels_ = 0;
};

void Report(benchmark::State& state, long pixels) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = static_cast<double>(pixels);
}

void RenderScene(benchmark::State& state, void (Scene::*build)()) {
    Scene scene;
    (scene.*build)();
    engine::RgbaImage frame = render::MakeFrame(kWidth, kHeight, {});
    render::UiRenderer renderer;
    renderer.SetThreads(static_cast<int>(state.range(0)));
    renderer.RenderFrame(frame);  // glyphs rasterised once, as in a running game
    for (auto _ : state) {
        renderer.RenderFrame(frame);
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    Report(state, scene.pixels());
}

// The same number of pixels, each a nearest texel of a 64x64 texture times a tint,
// blended over the frame with the renderer's formula, row by row.
void BlendLoop(benchmark::State& state, void (Scene::*build)()) {
    long pixels = 0;
    {
        Scene scene;
        (scene.*build)();
        pixels = scene.pixels();
    }
    engine::RgbaImage frame = render::MakeFrame(kWidth, kHeight, {0.f, 0.f, 0.f, 1.f});
    std::vector<std::uint8_t> texels(64 * 64 * 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<std::uint8_t>(i * 37);
    const Color tint{1.f, 1.f, 1.f, 0.9f};
    constexpr float k = 1.f / 255.f;
    auto byte = [](float v) {
        return static_cast<std::uint8_t>((v < 0.f ? 0.f : v > 1.f ? 1.f : v) * 255.f + 0.5f);
    };
    for (auto _ : state) {
        std::fill(frame.rgba.begin(), frame.rgba.end(), std::uint8_t{0});
        for (long i = 0; i < pixels; ++i) {
            const long at = i % (static_cast<long>(kWidth) * kHeight);
            const std::uint8_t* s = texels.data() + ((i & 63) + ((i >> 6) & 63) * 64) * 4;
            std::uint8_t* d = frame.rgba.data() + at * 4;
            const float sa = s[3] * k * tint.a;
            const float keep = d[3] * k * (1.f - sa);
            const float inv = 1.f / (sa + keep);
            d[0] = byte((s[0] * k * tint.r * sa + d[0] * k * keep) * inv);
            d[1] = byte((s[1] * k * tint.g * sa + d[1] * k * keep) * inv);
            d[2] = byte((s[2] * k * tint.b * sa + d[2] * k * keep) * inv);
            d[3] = byte(sa + keep);
        }
        benchmark::DoNotOptimize(frame.rgba.data());
    }
    Report(state, pixels);
}

// 1, 2 and all threads.
void Threads(benchmark::internal::Benchmark* bench) {
    const int all = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    bench->Arg(1)->Arg(2)->Arg(std::min(all, render::UiRenderer::kMaxThreads));
    bench->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK_CAPTURE(RenderScene, ExampleScreen, &Scene::BuildExampleScreen)->Apply(Threads);
BENCHMARK_CAPTURE(BlendLoop, ExampleScreen, &Scene::BuildExampleScreen)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderScene, Sprites1000, &Scene::BuildSprites)->Apply(Threads);
BENCHMARK_CAPTURE(BlendLoop, Sprites1000, &Scene::BuildSprites)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RenderScene, Sprites10000, &Scene::BuildManySprites)->Apply(Threads);
BENCHMARK_CAPTURE(BlendLoop, Sprites10000, &Scene::BuildManySprites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
