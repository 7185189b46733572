#include "assets/AssetCountComponent.h"

namespace Tessel {

void AssetCountComponent::SetAsset(std::shared_ptr<AssetInfo> pAsset) {
    if (isDestroy_)
        pAsset.reset();
    AssetInfo::Hold(asset_, std::move(pAsset));
}

void AssetCountComponent::OnDestroy() {
    isDestroy_ = true;
    SetAsset(nullptr);
}

}  // namespace Tessel
