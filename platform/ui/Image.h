#pragma once
// A UI image showing a sprite, tinted by a colour.

#include "platform/assets/Sprite.h"
#include "platform/ui/Graphic.h"

namespace engine::ui {

// Simple stretches the whole sprite over the rectangle; Sliced keeps the sprite's border
// (in sprite pixels: left, bottom, right, top) at its size and stretches the middle.
enum class ImageType { Simple = 0, Sliced = 1 };

struct SliceBorder {
    float left = 0.f, bottom = 0.f, right = 0.f, top = 0.f;
};

class Image : public Graphic {
  public:
    static constexpr const char* kTypeName = "UI.Image";
    std::string_view TypeName() const override { return kTypeName; }

    // The sprite, or nullptr (also once the sprite has been destroyed).
    Sprite* sprite() const { return sprite_.get(); }
    void SetSprite(Sprite* sprite) { sprite_ = sprite; }
    ImageType imageType() const { return type_; }
    void SetImageType(ImageType type) { type_ = type; }
    SliceBorder border() const { return border_; }
    void SetBorder(SliceBorder border) { border_ = border; }

  private:
    Weak<Sprite> sprite_;
    ImageType type_ = ImageType::Simple;
    SliceBorder border_;
};

// Registers Image and RawImage with the component registry by their type names.
void RegisterImageComponents();

}  // namespace engine::ui
