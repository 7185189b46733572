#include "assets/AssetCountComponent.h"

namespace Tessel {

void AssetCountComponent::SetAsset(std::shared_ptr<AssetInfo> pAsset) {
    std::shared_ptr<AssetInfo> previous = std::move(asset_);
    if (isDestroy_)
        pAsset.reset();
    asset_ = std::move(pAsset);
    if (asset_)
        asset_->Retain();
    if (previous)
        previous->Release();
}

void AssetCountComponent::OnDestroy() {
    isDestroy_ = true;
    SetAsset(nullptr);
}

}  // namespace Tessel
