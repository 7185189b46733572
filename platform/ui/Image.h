#pragma once
// A UI image showing a sprite, tinted by a colour.

#include "platform/assets/Sprite.h"
#include "platform/ui/Graphic.h"

namespace engine::ui {

class Image : public Graphic {
  public:
    static constexpr const char* kTypeName = "UI.Image";
    std::string_view TypeName() const override { return kTypeName; }

    // The sprite, or nullptr (also once the sprite has been destroyed).
    Sprite* sprite() const { return sprite_.get(); }
    void SetSprite(Sprite* sprite) { sprite_ = sprite; }

  private:
    Weak<Sprite> sprite_;
};

// Registers Image and RawImage with the component registry by their type names.
void RegisterImageComponents();

}  // namespace engine::ui
