#include "platform/render/RenderTargets.h"

#include <algorithm>
#include <vector>

#include "platform/render/Rasterizer.h"

namespace engine::render {

namespace {

struct TexturePixels {
    Weak<RenderTexture> texture;
    RgbaImage pixels;
};
struct CanvasTarget {
    Weak<ui::Canvas> canvas;
    Weak<RenderTexture> texture;
};

std::vector<TexturePixels>& Textures() {
    static std::vector<TexturePixels> textures;
    std::erase_if(textures, [](const TexturePixels& entry) { return !entry.texture; });
    return textures;
}

std::vector<CanvasTarget>& Targets() {
    static std::vector<CanvasTarget> targets;
    std::erase_if(targets,
                  [](const CanvasTarget& entry) { return !entry.canvas || !entry.texture; });
    return targets;
}

}  // namespace

const RgbaImage* RenderTargets::PixelsOf(const RenderTexture& texture) {
    for (const TexturePixels& entry : Textures())
        if (entry.texture.get() == &texture)
            return &entry.pixels;
    return nullptr;
}

RgbaImage& RenderTargets::Ensure(RenderTexture& texture) {
    std::vector<TexturePixels>& textures = Textures();
    auto found = std::find_if(textures.begin(), textures.end(), [&](const TexturePixels& entry) {
        return entry.texture.get() == &texture;
    });
    if (found == textures.end()) {
        textures.push_back({&texture, {}});
        found = textures.end() - 1;
    }
    if (found->pixels.width != texture.width() || found->pixels.height != texture.height())
        found->pixels = MakeFrame(texture.width(), texture.height(), {});
    return found->pixels;
}

void RenderTargets::SetCanvasTarget(ui::Canvas& canvas, RenderTexture* texture) {
    std::vector<CanvasTarget>& targets = Targets();
    std::erase_if(targets,
                  [&](const CanvasTarget& entry) { return entry.canvas.get() == &canvas; });
    if (texture)
        targets.push_back({&canvas, texture});
}

RenderTexture* RenderTargets::TargetOf(const ui::Canvas& canvas) {
    for (const CanvasTarget& entry : Targets())
        if (entry.canvas.get() == &canvas)
            return entry.texture.get();
    return nullptr;
}

void RenderTargets::Reset() {
    Textures().clear();
    Targets().clear();
}

}  // namespace engine::render
