#pragma once
// A UI image showing any texture (a 2D texture or a render texture), or the part of it
// given by a UV rectangle.

#include "platform/assets/Texture.h"
#include "platform/ui/Graphic.h"

namespace engine::ui {

class RawImage : public Graphic {
  public:
    static constexpr const char* kTypeName = "UI.RawImage";
    std::string_view TypeName() const override { return kTypeName; }

    // The texture, or nullptr (also once the texture has been destroyed).
    Texture* texture() const { return texture_.get(); }
    void SetTexture(Texture* texture) { texture_ = texture; }
    // The shown part of the texture in normalised coordinates.
    Rect uvRect() const { return uvRect_; }
    void SetUvRect(Rect rect) { uvRect_ = rect; }

  private:
    Weak<Texture> texture_;
    Rect uvRect_{0.f, 0.f, 1.f, 1.f};
};

}  // namespace engine::ui
