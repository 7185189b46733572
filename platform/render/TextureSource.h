#pragma once
// The pixels a texture shows, for the rasterizer: a 2D texture's own, or what was last
// drawn into a render texture; empty when there are none (or too few for its size).

#include "platform/assets/Texture.h"
#include "platform/render/Rasterizer.h"

namespace engine::render {

PixelSource SourceOf(const Texture* texture);

}  // namespace engine::render
