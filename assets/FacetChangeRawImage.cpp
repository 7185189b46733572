#include "assets/FacetChangeRawImage.h"

#include "platform/assets/Texture.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RawImage.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(FacetChangeRawImage, FacetChangeRawImage::kTypeName);

void FacetChangeRawImage::OnUpdateAsset() {
    const std::shared_ptr<AssetInfo>& entry = asset();
    auto* rawImage = sceneObject().GetComponent<engine::ui::RawImage>();
    if (!entry || !rawImage)
        return;
    if (!entry->asset())
        entry->LoadAllAsset();
    const std::optional<AssetInfo::ObjectList> objects = entry->assetList();
    if (!objects)
        return;
    for (engine::Asset* object : *objects) {
        if (auto* texture = engine::AssetCast<engine::Texture>(object)) {
            rawImage->SetTexture(texture);
            return;
        }
    }
}

}  // namespace Tessel
