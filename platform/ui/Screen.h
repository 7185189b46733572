#pragma once
// The size of the screen in pixels, which screen-overlay canvases fill. Headless runs
// keep the default unless the runner or a test sets another.

#include "platform/engine/Math.h"
#include "platform/engine/SceneRevision.h"

namespace engine::ui {

class Screen {
  public:
    static Vector2 size() { return size_; }
    // Ignored unless both sides are positive.
    static void SetSize(Vector2 size) {
        if (size.x > 0.f && size.y > 0.f && !(size == size_)) {
            size_ = size;
            SceneRevision::Bump();
        }
    }

  private:
    static inline Vector2 size_{1280.f, 720.f};
};

}  // namespace engine::ui
