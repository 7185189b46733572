#include "assets/TextureHelper.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

#include "core/RuntimePerformanceConfigManager.h"
#include "core/TesselDebug.h"
#include "platform/engine/Engine.h"

namespace Tessel {

namespace {

constexpr float kLevels = 16.f;
constexpr float kLevelStep = 0.06666667f;  // 1/15 in single precision

// Floyd–Steinberg weights of the four neighbours still to be visited.
constexpr float kRight = 0.4375f;
constexpr float kBelow = 0.3125f;
constexpr float kBelowLeft = 0.1875f;
constexpr float kBelowRight = 0.0625f;

float Quantise(float value) {
    return std::clamp(std::floor(value * kLevels) * kLevelStep, 0.f, 1.f);
}

// Stores the quantised colour and returns the error left over.
engine::Color QuantisePixel(engine::Color& pixel) {
    const engine::Color quantised{Quantise(pixel.r), Quantise(pixel.g), Quantise(pixel.b),
                                  Quantise(pixel.a)};
    const engine::Color error{pixel.r - quantised.r, pixel.g - quantised.g, pixel.b - quantised.b,
                              pixel.a - quantised.a};
    pixel = quantised;
    return error;
}

}  // namespace

engine::Texture2D* TextureHelper::ResizeTexture(engine::Texture2D* source, int targetWidth,
                                                int targetHeight, bool destroySource) {
    if (!engine::IsAlive(source))
        return nullptr;
    engine::Texture2D* target = nullptr;
    try {
        target = engine::Texture2D::Create(targetWidth, targetHeight, source->format(), false);
        const float stepU = 1.f / static_cast<float>(targetWidth);
        const float stepV = 1.f / static_cast<float>(targetHeight);
        std::vector<engine::Color> colors(static_cast<std::size_t>(targetWidth) * targetHeight);
        for (int i = 0; i < targetHeight; ++i)
            for (int j = 0; j < targetWidth; ++j)
                colors[j + static_cast<std::size_t>(i) * targetWidth] = source->GetPixelBilinear(
                    static_cast<float>(j) * stepU, static_cast<float>(i) * stepV);
        target->SetPixels(colors);
        target->Apply();
    } catch (const std::exception& error) {
        TesselDebug::LogError("TextureHelper.ResizeTexture failed for '" + source->name() +
                              "': " + error.what());
        if (target)
            engine::Engine::Destroy(target);
        return source;
    }
    if (destroySource)
        engine::Engine::Destroy(source);
    return target;
}

engine::Texture2D* TextureHelper::LimitingTextureSize(engine::Texture2D* tex, int limitedWidth,
                                                      int limitedHeight, bool destroySource) {
    if (!engine::IsAlive(tex))
        return nullptr;
    const int width = tex->width();
    const int height = tex->height();
    if (limitedWidth >= width && limitedHeight >= height)
        return tex;
    const float scale = std::min(static_cast<float>(limitedWidth) / static_cast<float>(width),
                                 static_cast<float>(limitedHeight) / static_cast<float>(height));
    // A very long, thin texture must not shrink to zero pixels on its short side.
    const int newWidth = std::max(1, static_cast<int>(scale * static_cast<float>(width)));
    const int newHeight = std::max(1, static_cast<int>(scale * static_cast<float>(height)));
    return ResizeTexture(tex, newWidth, newHeight, destroySource);
}

void TextureHelper::Dither(std::span<engine::Color> pixels, int width) {
    if (width <= 0)
        return;
    const int height = static_cast<int>(pixels.size() / static_cast<std::size_t>(width));
    auto at = [&](int x, int y) -> engine::Color& {
        return pixels[static_cast<std::size_t>(y) * width + x];
    };
    auto spread = [&](int x, int y, engine::Color error, float weight) {
        if (x >= 0 && x < width && y < height)
            at(x, y) = at(x, y) + error * weight;
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const engine::Color error = QuantisePixel(at(x, y));
            spread(x + 1, y, error, kRight);
            spread(x, y + 1, error, kBelow);
            spread(x - 1, y + 1, error, kBelowLeft);
            spread(x + 1, y + 1, error, kBelowRight);
        }
    }
}

void TextureHelper::Dithering(engine::Texture2D* tex) {
    if (!engine::IsAlive(tex))
        return;
    std::vector<engine::Color> pixels = tex->GetPixels();
    Dither(pixels, tex->width());
    tex->SetPixels(pixels);
}

engine::RenderTextureFormat TextureHelper::GetRenderTextureFormat(
    engine::RenderTextureFormat format) {
#if defined(_WIN32)
    // Desktop Windows builds always render off-screen in 32-bit ARGB.
    format = engine::RenderTextureFormat::ARGB32;
#endif
    return RuntimePerformanceConfigManager::GetTemporaryRenderTextureRenderTextureFormat(format);
}

void TextureHelper::Adjust(engine::RenderTexture* rt, engine::RenderTextureFormat format, int depth,
                           engine::FilterMode filter) {
    if (!engine::IsAlive(rt))
        return;
    rt->SetFormat(GetRenderTextureFormat(format));
    rt->SetDepth(depth);
    rt->SetFilterMode(filter);
    rt->SetIsPowerOfTwo(true);
    rt->SetAutoGenerateMips(false);
    rt->SetAntiAliasing(1);
    rt->SetAnisoLevel(0);
}

engine::RenderTexture* TextureHelper::CreateRenderTexture(int width, int height, int depth,
                                                          engine::RenderTextureFormat format,
                                                          bool forcedFormatting) {
    engine::RenderTexture* rt =
        engine::RenderTexture::Create(width, height, depth, GetRenderTextureFormat(format));
    Adjust(rt, engine::RenderTextureFormat::ARGB32, 16, engine::FilterMode::Trilinear);
    if (forcedFormatting)
        rt->SetFormat(format);
    return rt;
}

void TextureHelper::Dispose(engine::RenderTexture* rt) {
    if (!engine::IsAlive(rt))
        return;
    rt->Release();
    engine::Engine::Destroy(rt);
}

}  // namespace Tessel
