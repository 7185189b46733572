#include "platform/render/TextureSource.h"

#include "platform/assets/RenderTexture.h"
#include "platform/assets/Texture2D.h"
#include "platform/render/RenderTargets.h"

namespace engine::render {

PixelSource SourceOf(const Texture* texture) {
    if (const auto* texture2d = dynamic_cast<const Texture2D*>(texture)) {
        const auto pixels = texture2d->rawPixels();
        if (pixels.size() < static_cast<std::size_t>(texture2d->width()) * texture2d->height() * 4)
            return {};
        return {pixels.data(), texture2d->width(), texture2d->height(), 4,
                texture2d->filterMode() != FilterMode::Point};
    }
    if (const auto* target = dynamic_cast<const RenderTexture*>(texture)) {
        const RgbaImage* pixels = RenderTargets::PixelsOf(*target);
        return pixels ? PixelSource::Of(*pixels, target->filterMode() != FilterMode::Point)
                      : PixelSource{};
    }
    return {};
}

}  // namespace engine::render
