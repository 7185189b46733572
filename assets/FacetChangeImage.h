#pragma once
// Shows a bundle's sprite on the UI image of the same scene object: the bundle's first
// sprite, or else a sprite made from the whole of its main texture. A sprite it made
// is destroyed once the image no longer shows it (swapped again, or the component
// destroyed), so swaps do not pile up sprites.

#include <string>

#include "assets/FacetChaneResorce.h"
#include "platform/assets/Sprite.h"
#include "platform/engine/Object.h"

namespace Tessel {

class FacetChangeImage : public FacetChaneResorce {
  public:
    static constexpr const char* kTypeName = "Tessel.FacetChangeImage";
    std::string_view TypeName() const override { return kTypeName; }

    // Kept for scripts that call it; it changes nothing.
    void Set(const std::string& pName);

  protected:
    void OnUpdateAsset() override;
    void OnDestroy() override;

  private:
    // Destroys the sprite made here unless the image still shows it.
    void FreeMadeSprite();

    engine::Weak<engine::Sprite> madeSprite_;
};

}  // namespace Tessel
