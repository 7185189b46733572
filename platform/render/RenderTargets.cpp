#include "platform/render/RenderTargets.h"

#include <algorithm>
#include <memory>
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

// Each entry on the heap: the pixels a canvas is drawn into stay where they are while
// other entries come and go.
std::vector<std::unique_ptr<TexturePixels>>& Textures() {
    static std::vector<std::unique_ptr<TexturePixels>> textures;
    std::erase_if(textures, [](const auto& entry) { return !entry->texture; });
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
    for (const auto& entry : Textures())
        if (entry->texture.get() == &texture)
            return &entry->pixels;
    return nullptr;
}

RgbaImage& RenderTargets::Ensure(RenderTexture& texture) {
    auto& textures = Textures();
    auto found = std::find_if(textures.begin(), textures.end(),
                              [&](const auto& entry) { return entry->texture.get() == &texture; });
    TexturePixels& entry =
        found != textures.end() ? **found : *textures.emplace_back(new TexturePixels{&texture, {}});
    if (entry.pixels.width != texture.width() || entry.pixels.height != texture.height())
        entry.pixels = MakeFrame(texture.width(), texture.height(), {});
    return entry.pixels;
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
