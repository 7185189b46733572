#pragma once
// Draws what the cameras see: each enabled camera on an active object in depth order,
// into its viewport (rounded to whole pixels), which it first clears to its background
// colour unless its clear flags say nothing. A camera draws the sprite renderers on
// active objects of the layers its culling mask holds, in their sorting order
// (SpriteRenderer.h), between its near and far planes. An orthographic camera maps a
// sprite exactly; a perspective camera maps it exactly when it faces the camera (a
// tilted sprite is drawn as the parallelogram through its pivot and axes). Main thread
// only; the screen size must be the frame's (the caller sets it).

namespace engine {
class Camera;
}

namespace engine::render {

class DrawList;

class WorldRenderer {
  public:
    // Records what every camera draws, in order.
    static void RenderCameras(DrawList& list);
    static void RenderCamera(const Camera& camera, DrawList& list);
};

}  // namespace engine::render
