#pragma once
// Draws a sprite in the world, at its node: the sprite's rectangle, in world units of
// `pixelsPerUnit` sprite pixels, around the sprite's pivot on the node's x-y plane,
// tinted by `color` and mirrored about the pivot by flipX / flipY. Cameras draw the
// renderers of the layers they see in sorting order: by sorting layer (in the order
// SetSortingLayers gave, "Default" first unless listed; an unknown name sorts as
// "Default"), then sortingOrder, then farther from the camera first, then creation
// order. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Color.h"
#include "platform/assets/Sprite.h"
#include "platform/engine/Component.h"

namespace engine::render {

class SpriteRenderer final : public Component {
  public:
    static constexpr const char* kTypeName = "Engine.SpriteRenderer";
    std::string_view TypeName() const override { return kTypeName; }

    // The sprite, or nullptr (nothing is drawn) when unset or destroyed.
    Sprite* sprite() const { return sprite_.get(); }
    void SetSprite(Sprite* sprite) { sprite_ = sprite; }
    Color color() const { return color_; }
    void SetColor(Color color) { color_ = color; }
    bool flipX() const { return flipX_; }
    void SetFlipX(bool flip) { flipX_ = flip; }
    bool flipY() const { return flipY_; }
    void SetFlipY(bool flip) { flipY_ = flip; }
    const std::string& sortingLayerName() const { return sortingLayer_; }
    void SetSortingLayerName(std::string name) { sortingLayer_ = std::move(name); }
    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) { sortingOrder_ = order; }

    // The sprite's rectangle in the node's space (world units), empty without a sprite.
    Rect LocalBounds() const;

    // The sorting layers from back to front; names past kMaxSortingLayers are dropped.
    static void SetSortingLayers(std::vector<std::string> names);
    static const std::vector<std::string>& sortingLayers();
    // Where `name` sorts among the layers (the place of "Default" when it is not listed).
    static int SortingLayerIndex(std::string_view name);
    static constexpr std::size_t kMaxSortingLayers = 32;

  private:
    Weak<Sprite> sprite_;
    Color color_{1.f, 1.f, 1.f, 1.f};
    bool flipX_ = false;
    bool flipY_ = false;
    std::string sortingLayer_ = "Default";
    int sortingOrder_ = 0;
};

}  // namespace engine::render
