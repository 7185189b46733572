#pragma once
// Hit testing of screen points against the rect nodes of every active canvas.

#include "platform/engine/Math.h"

namespace engine {
class SceneObject;
}

namespace engine::ui {

// The top-most object under the screen point that catches the pointer: an active object
// with a rect node containing the point (in its own space, so turned and scaled as it is
// drawn) and an enabled Graphic that is a raycast target. Nothing below a RectMask2D is
// hit outside the mask's rectangle, nothing below a canvas group that blocks no raycasts.
// Screen-overlay canvases are tried first, from the highest sortingOrder down (the later
// one first among equals), then the canvases drawn through each camera, the camera drawn
// last first and only inside its viewport; within a canvas, an element drawn later (later in
// hierarchy order) is on top. A canvas nested in another forms its own layer. nullptr when nothing
// is hit.
SceneObject* HitTest(Vector2 screen);

}  // namespace engine::ui
