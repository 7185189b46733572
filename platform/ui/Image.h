#pragma once
// A UI image showing a sprite, tinted by a colour.

#include "platform/assets/Color.h"
#include "platform/assets/Sprite.h"
#include "platform/engine/Component.h"

namespace engine::ui {

class Image : public engine::Component {
  public:
    static constexpr const char* kTypeName = "UI.Image";
    std::string_view TypeName() const override { return kTypeName; }

    // The sprite, or nullptr (also once the sprite has been destroyed).
    Sprite* sprite() const { return sprite_.get(); }
    void SetSprite(Sprite* sprite) { sprite_ = sprite; }
    Color color() const { return color_; }
    void SetColor(Color color) { color_ = color; }

  private:
    Weak<Sprite> sprite_;
    Color color_{1.f, 1.f, 1.f, 1.f};
};

// Registers Image and RawImage with the component registry by their type names.
void RegisterImageComponents();

}  // namespace engine::ui
