#pragma once
// Placed on an object instantiated from a bundle: holds one reference on that bundle's
// cache entry for as long as the object lives.

#include <memory>

#include "assets/AssetInfo.h"
#include "platform/engine/Component.h"

namespace Tessel {

class AssetCountComponent : public engine::Component {
  public:
    // Holds `pAsset` (nothing once destroyed) and lets go of the entry held before
    // (see AssetInfo::Hold).
    void SetAsset(std::shared_ptr<AssetInfo> pAsset);

    const std::shared_ptr<AssetInfo>& asset() const { return asset_; }
    bool isDestroy() const { return isDestroy_; }

  protected:
    void OnDestroy() override;

  private:
    std::shared_ptr<AssetInfo> asset_;
    bool isDestroy_ = false;
};

}  // namespace Tessel
