#pragma once
// Draws what the cameras see: each enabled camera on an active object in depth order,
// into its viewport (rounded to whole pixels), which it first clears to its background
// colour unless its clear flags say nothing. A camera draws the sprite renderers on
// active objects of the layers its culling mask holds, in their sorting order
// (SpriteRenderer.h), between its near and far planes. An orthographic camera maps a
// sprite exactly; a perspective camera maps it exactly when it faces the camera (a
// tilted sprite is drawn as the parallelogram through its pivot and axes). Main thread
// only; the screen size must be the frame's (the caller sets it).

#include "platform/render/Rasterizer.h"

namespace engine {
class Camera;
}

namespace engine::render {

class DrawList;

class WorldRenderer {
  public:
    // Records what one camera draws (UiRenderer draws the cameras in order, each followed
    // by the canvases drawn through it).
    static void RenderCamera(const Camera& camera, DrawList& list);
    // The camera's viewport in whole pixels.
    static PixelBox ViewportOf(const Camera& camera);
};

}  // namespace engine::render
