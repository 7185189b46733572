#include "assets/AssetInfo.h"

#include <algorithm>

#include "core/TesselDebug.h"
#include "platform/assets/AssetBundle.h"
#include "platform/engine/NearestNames.h"
#include "platform/engine/ScriptCaller.h"

namespace Tessel {

AssetInfo::AssetInfo(std::string bundleName, engine::AssetBundle* bundle)
    : bundleName_(std::move(bundleName)), assetBundle_(bundle) {}

AssetInfo::AssetInfo(std::string bundleName, ObjectList assets)
    : bundleName_(std::move(bundleName)) {
    StoreLoaded(std::move(assets));
}

void AssetInfo::Release() {
    if (retainCount_ <= 0) {
        retainCount_ = 0;
        TesselDebug::LogError("assetInfo retainCount <=0");
        return;
    }
    --retainCount_;
}

void AssetInfo::AddRetainAsset(const std::shared_ptr<AssetInfo>& tAsset) {
    if (!tAsset)
        return;
    if (std::find(refAssets_.begin(), refAssets_.end(), tAsset) != refAssets_.end())
        return;
    refAssets_.push_back(tAsset);
    tAsset->Retain();
}

void AssetInfo::Hold(std::shared_ptr<AssetInfo>& held, std::shared_ptr<AssetInfo> next) {
    std::shared_ptr<AssetInfo> previous = std::move(held);
    held = std::move(next);
    if (held)
        held->Retain();
    if (previous)
        previous->Release();
}

bool AssetInfo::Unload(bool unloadAll) {
    if (retainCount_ > 0)
        return false;
    if (engine::AssetBundle* bundle = assetBundle_.get()) {
        bundle->Unload(unloadAll);
        assetBundle_ = nullptr;
    }
    asset_ = {};
    assetList_.reset();
    // Taken out first: releasing never reaches back here, but the list is ours to empty.
    std::vector<std::shared_ptr<AssetInfo>> dependencies = std::move(refAssets_);
    refAssets_.clear();
    for (const auto& dependency : dependencies)
        dependency->Release();
    return true;
}

bool AssetInfo::Contains(std::string_view assetName) const {
    engine::AssetBundle* bundle = assetBundle_.get();
    return bundle && bundle->Contains(assetName);
}

engine::Asset* AssetInfo::LoadAsset(std::string_view assetName,
                                    const engine::AssetType& type) const {
    engine::AssetBundle* bundle = assetBundle_.get();
    if (!bundle || assetName.empty())
        return nullptr;
    engine::Asset* asset = bundle->LoadAsset(assetName, type);
    if (asset == nullptr)
        WarnOfMissingAsset(*bundle, assetName, type);
    return asset;
}

// A name of the bundle under another type says which type it has; any other name gets
// the nearest names of the bundle. Both with the calling script line.
void AssetInfo::WarnOfMissingAsset(engine::AssetBundle& bundle, std::string_view assetName,
                                   const engine::AssetType& type) const {
    const std::string where =
        engine::ScriptCaller() + "LoadAsset: \"" + std::string(assetName) + "\" in " + bundleName_;
    if (bundle.Contains(assetName)) {
        if (const engine::Asset* other = bundle.LoadAsset(assetName, engine::AssetType::Any()))
            TesselDebug::LogWarning(where + " is a " + std::string(other->type().name) +
                                    ", not a " + std::string(type.name));
        return;  // one that does not decode is logged by the bundle
    }
    TesselDebug::LogWarning(where + ": no such asset" +
                            engine::DidYouMean(assetName, bundle.GetAllAssetNames()));
}

std::shared_ptr<engine::AssetBundleRequest> AssetInfo::LoadAssetAsync(
    std::string_view assetName, const engine::AssetType& type) const {
    engine::AssetBundle* bundle = assetBundle_.get();
    if (!bundle || assetName.empty())
        return nullptr;
    return bundle->LoadAssetAsync(assetName, type);
}

std::optional<AssetInfo::ObjectList> AssetInfo::LoadAllAsset() {
    engine::AssetBundle* bundle = assetBundle_.get();
    if (assetList_ || !bundle)
        return assetList();
    ObjectList objects = bundle->LoadAllAssets();
    StoreLoaded(objects);
    return objects;
}

engine::Asset* AssetInfo::FindAsset(std::string_view assetName,
                                    const engine::AssetType& type) const {
    if (!assetList_)
        return nullptr;
    const bool anyType = &type == &engine::AssetType::Any();
    for (const engine::Weak<engine::Asset>& handle : *assetList_) {
        engine::Asset* object = handle.get();
        if (!object || object->name() != assetName)
            continue;
        if (anyType || &object->type() == &type)
            return object;
    }
    return nullptr;
}

engine::Routine AssetInfo::CacheAllAssetAsync() {
    engine::AssetBundle* bundle = assetBundle_.get();
    if (!bundle)
        co_return;
    // Keeps the entry alive while the routine waits, even if the cache lets go of it.
    std::shared_ptr<AssetInfo> self = shared_from_this();
    std::shared_ptr<engine::AssetBundleRequest> request = bundle->LoadAllAssetsAsync();
    // A named awaiter: GCC 12 frees a temporary awaiter's operation too early.
    engine::WaitUntilDone untilLoaded{request};
    co_await untilLoaded;
    // An entry unloaded meanwhile must not take objects of the bundle it gave up.
    if (!assetList_ && assetBundle_.get() == bundle)
        StoreLoaded(request->allAssets());
}

std::optional<AssetInfo::ObjectList> AssetInfo::assetList() const {
    if (!assetList_)
        return std::nullopt;
    ObjectList live;
    live.reserve(assetList_->size());
    for (const engine::Weak<engine::Asset>& handle : *assetList_)
        if (engine::Asset* object = handle.get())
            live.push_back(object);
    return live;
}

void AssetInfo::StoreLoaded(const ObjectList& objects) {
    if (objects.empty())
        return;
    asset_ = objects.front();
    assetList_.emplace(objects.begin(), objects.end());
}

}  // namespace Tessel
