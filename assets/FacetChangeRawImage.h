#pragma once
// Shows a bundle's first texture (of any kind) on the raw UI image of the same scene object.

#include "assets/FacetChaneResorce.h"

namespace Tessel {

class FacetChangeRawImage : public FacetChaneResorce {
  public:
    static constexpr const char* kTypeName = "Tessel.FacetChangeRawImage";
    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void OnUpdateAsset() override;
};

}  // namespace Tessel
