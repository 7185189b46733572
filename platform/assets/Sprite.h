#pragma once
// A sprite: a rectangle of a texture (in pixels, from the lower-left corner) with a
// pivot given relative to the rectangle (0, 0 is its lower-left corner).

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/assets/Color.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Math.h"

namespace engine {

class AssetBundle;

class Sprite final : public Asset {
  public:
    static const AssetType& StaticType();
    const AssetType& type() const override { return StaticType(); }

    // A new sprite (owned by the AssetStore); throws std::invalid_argument when the
    // texture is missing or the rectangle leaves it.
    static Sprite* Create(Texture2D* texture, Rect rect, Vector2 pivot,
                          float pixelsPerUnit = 100.f);
    Sprite(std::string name, Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit);

    // The texture, or nullptr once it has been destroyed.
    Texture2D* texture() const { return texture_.get(); }
    Rect rect() const { return rect_; }
    Vector2 pivot() const { return pivot_; }  // relative, 0 to 1
    float pixelsPerUnit() const { return pixelsPerUnit_; }

    // Takes the texture, rectangle, pivot and pixels per unit of `fresh` (the same sprite
    // read from a changed file): whatever shows this sprite shows the new one.
    void ReplaceWith(const Sprite& fresh);

  private:
    Weak<Texture2D> texture_;
    Rect rect_;
    Vector2 pivot_;
    float pixelsPerUnit_;
};

}  // namespace engine
