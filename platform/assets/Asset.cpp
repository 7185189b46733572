#include "platform/assets/Asset.h"

#include <algorithm>

#include "platform/engine/Engine.h"

namespace engine {

bool AssetType::Includes(const AssetType& other) const {
    for (const AssetType* t = &other; t; t = t->base)
        if (t == this)
            return true;
    return false;
}

const AssetType& AssetType::Any() {
    static const AssetType any{"Object", nullptr};
    return any;
}

void Asset::Destroy() {
    Engine::DestroyImmediate(this);
}

std::vector<std::unique_ptr<Asset>>& AssetStore::Owned() {
    static std::vector<std::unique_ptr<Asset>> owned;
    return owned;
}

void AssetStore::AdoptAsset(std::unique_ptr<Asset> asset) {
    CollectDead();
    Owned().push_back(std::move(asset));
}

void AssetStore::CollectDead() {
    std::erase_if(Owned(), [](const std::unique_ptr<Asset>& a) { return !a->alive(); });
}

std::vector<Asset*> AssetStore::Assets() {
    std::vector<Asset*> live;
    for (const auto& asset : Owned())
        if (asset->alive())
            live.push_back(asset.get());
    return live;
}

}  // namespace engine
