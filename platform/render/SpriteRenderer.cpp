#include "platform/render/SpriteRenderer.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"

TESSEL_REGISTER_COMPONENT(engine::render::SpriteRenderer,
                          engine::render::SpriteRenderer::kTypeName);

namespace engine::render {

namespace {

std::vector<std::string>& Layers() {
    static std::vector<std::string> layers{"Default"};
    return layers;
}

}  // namespace

Rect SpriteRenderer::LocalBounds() const {
    const Sprite* shown = sprite();
    if (!shown || !(shown->pixelsPerUnit() > 0.f))
        return {};
    const Rect area = shown->rect();
    const float width = area.width / shown->pixelsPerUnit();
    const float height = area.height / shown->pixelsPerUnit();
    return {-shown->pivot().x * width, -shown->pivot().y * height, width, height};
}

void SpriteRenderer::SetSortingLayers(std::vector<std::string> names) {
    if (names.size() > kMaxSortingLayers)
        names.resize(kMaxSortingLayers);
    Layers() = std::move(names);
}

const std::vector<std::string>& SpriteRenderer::sortingLayers() {
    return Layers();
}

int SpriteRenderer::SortingLayerIndex(std::string_view name) {
    const std::vector<std::string>& layers = Layers();
    for (auto candidate : {name, std::string_view("Default")}) {
        const auto found = std::find(layers.begin(), layers.end(), candidate);
        if (found != layers.end())
            return static_cast<int>(found - layers.begin());
    }
    return -1;  // "Default" not listed: before every listed layer
}

}  // namespace engine::render
