#pragma once
// Hit testing of screen points against the rect nodes of every active canvas.

#include "platform/engine/Math.h"

namespace engine {
class SceneObject;
}

namespace engine::ui {

// The top-most object under the screen point that catches the pointer: an active object
// with a rect node containing the point and an enabled Graphic that is a raycast target.
// Canvases are tried from the highest sortingOrder down (the later one first among
// equals); within a canvas, an element drawn later (later in hierarchy order) is on top.
// A canvas nested in another forms its own layer. nullptr when nothing is hit.
SceneObject* HitTest(Vector2 screen);

}  // namespace engine::ui
