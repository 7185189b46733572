#pragma once
// Shows a bundle's sprite on the UI image of the same scene object: the bundle's first
// sprite, or else a sprite made from the whole of its main texture.

#include <string>

#include "assets/FacetChaneResorce.h"

namespace Tessel {

class FacetChangeImage : public FacetChaneResorce {
  public:
    static constexpr const char* kTypeName = "Tessel.FacetChangeImage";
    std::string_view TypeName() const override { return kTypeName; }

    // Kept for scripts that call it; it changes nothing.
    void Set(const std::string& pName);

  protected:
    void OnUpdateAsset() override;
};

}  // namespace Tessel
