#pragma once
// Base of the drawn UI elements (images, raw images, text): a tint and whether the
// element catches the pointer. Hit testing finds only objects with an enabled Graphic
// whose raycastTarget is set.

#include "platform/assets/Color.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneRevision.h"

namespace engine::ui {

class Graphic : public engine::Component {
  public:
    Color color() const { return color_; }
    void SetColor(Color color) { color_ = color; }
    bool raycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool target) {
        raycastTarget_ = target;
        SceneRevision::Bump();
    }

  private:
    Color color_{1.f, 1.f, 1.f, 1.f};
    bool raycastTarget_ = true;
};

}  // namespace engine::ui
