#include "assets/ResourceCacheManager.h"

#include <stdexcept>

namespace Tessel {

std::shared_ptr<AssetInfo> ResourceCacheManager::GetAssetByName(std::string_view pName) const {
    auto found = assetDic_.find(pName);
    return found == assetDic_.end() ? nullptr : found->second;
}

void ResourceCacheManager::SetAsst(std::shared_ptr<AssetInfo> pAsset) {
    if (!pAsset)
        throw std::invalid_argument("ResourceCacheManager.SetAsst: the entry is null");
    if (assetDic_.contains(pAsset->bundleName()))
        throw std::invalid_argument("ResourceCacheManager.SetAsst: " + pAsset->bundleName() +
                                    " is already cached");
    assetDic_.emplace(pAsset->bundleName(), pAsset);
    assetList_.push_back(std::move(pAsset));
}

std::shared_ptr<AssetInfo> ResourceCacheManager::GetOrRegister(const std::string& name,
                                                               engine::AssetBundle* bundle) {
    if (std::shared_ptr<AssetInfo> cached = GetAssetByName(name)) {
        if (bundle && bundle != cached->assetBundle())
            bundle->Unload(false);
        return cached;
    }
    auto entry = std::make_shared<AssetInfo>(name, bundle);
    SetAsst(entry);
    return entry;
}

void ResourceCacheManager::Check() {
    for (int i = static_cast<int>(assetList_.size()) - 1; i >= 0; --i) {
        std::shared_ptr<AssetInfo> entry = assetList_[i];
        if (entry->GetRetainCount() > 0)
            continue;
        assetDic_.erase(entry->bundleName());
        assetList_.erase(assetList_.begin() + i);
        entry->Unload(true);
    }
}

void ResourceCacheManager::Clear() {
    std::vector<std::shared_ptr<AssetInfo>> entries;
    entries.swap(assetList_);
    assetDic_.clear();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
        (*entry)->Unload(true);
}

std::string ResourceCacheManager::RetainCout() const {
    std::string lines;
    for (const auto& entry : assetList_)
        lines += entry->bundleName() + "  " + std::to_string(entry->GetRetainCount()) + "\n";
    return lines;
}

}  // namespace Tessel
