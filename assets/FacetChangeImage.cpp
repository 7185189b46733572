#include "assets/FacetChangeImage.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(FacetChangeImage, FacetChangeImage::kTypeName);

namespace {

engine::Sprite* FirstSprite(const AssetInfo& entry) {
    const std::optional<AssetInfo::ObjectList> objects = entry.assetList();
    if (!objects)
        return nullptr;
    for (engine::Asset* object : *objects)
        if (auto* sprite = engine::AssetCast<engine::Sprite>(object))
            return sprite;
    return nullptr;
}

}  // namespace

void FacetChangeImage::Set(const std::string& /*pName*/) {}

void FacetChangeImage::OnUpdateAsset() {
    const std::shared_ptr<AssetInfo>& entry = asset();
    auto* image = sceneObject().GetComponent<engine::ui::Image>();
    if (!entry || !image)
        return;
    if (!entry->asset())
        entry->LoadAllAsset();
    if (engine::Sprite* sprite = FirstSprite(*entry)) {
        image->SetSprite(sprite);
    } else if (auto* texture = engine::AssetCast<engine::Texture2D>(entry->asset())) {
        const engine::Rect whole{0.f, 0.f, static_cast<float>(texture->width()),
                                 static_cast<float>(texture->height())};
        engine::Sprite* made = engine::Sprite::Create(texture, whole, engine::Vector2{0.f, 0.f});
        image->SetSprite(made);
        FreeMadeSprite();
        madeSprite_ = made;
        return;
    }
    FreeMadeSprite();
}

void FacetChangeImage::OnDestroy() {
    FacetChaneResorce::OnDestroy();
    FreeMadeSprite();
}

void FacetChangeImage::FreeMadeSprite() {
    engine::Sprite* made = madeSprite_.get();
    if (!made)
        return;
    const engine::ui::Image* image = sceneObject().GetComponent<engine::ui::Image>();
    if (image && image->sprite() == made)
        return;
    madeSprite_ = nullptr;
    made->Destroy();
}

}  // namespace Tessel
