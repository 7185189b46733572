#pragma once
// The cache entry of one loaded bundle: the bundle, the objects loaded from it and a
// reference count kept by hand. A count of zero unloads nothing by itself; only
// ResourceCacheManager::Check sweeps entries. An entry holds one reference on each
// bundle it depends on and gives them back when it is unloaded. Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetRequests.h"
#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace Tessel {

class AssetInfo : public std::enable_shared_from_this<AssetInfo> {
  public:
    using ObjectList = std::vector<engine::Asset*>;

    // An entry for a bundle (which may be null when loading failed), nothing loaded yet.
    AssetInfo(std::string bundleName, engine::AssetBundle* bundle);
    // An entry for objects loaded elsewhere, without a bundle.
    AssetInfo(std::string bundleName, ObjectList assets);

    // Makes `held` hold `next` instead of what it held: `next` is retained before the
    // previous entry is released, so holding the same entry again never lets its count
    // touch zero.
    static void Hold(std::shared_ptr<AssetInfo>& held, std::shared_ptr<AssetInfo> next);

    void Retain() { ++retainCount_; }
    // Floors at zero, logging "assetInfo retainCount <=0" when already there.
    void Release();
    int GetRetainCount() const { return retainCount_; }

    // Holds one reference on `tAsset`, at most one per entry however often it is called.
    void AddRetainAsset(const std::shared_ptr<AssetInfo>& tAsset);

    // Refused (false) while referenced. Otherwise unloads the bundle (with every object
    // loaded from it when unloadAll), drops the objects and releases the dependencies.
    bool Unload(bool unloadAll);

    bool Contains(std::string_view assetName) const;
    engine::Asset* LoadAsset(std::string_view assetName,
                             const engine::AssetType& type = engine::AssetType::Any()) const;
    std::shared_ptr<engine::AssetBundleRequest> LoadAssetAsync(
        std::string_view assetName, const engine::AssetType& type = engine::AssetType::Any()) const;
    // Every object of the bundle, loaded once and then kept; nullopt without a bundle.
    std::optional<ObjectList> LoadAllAsset();
    // Searches the loaded objects only: by name, of exactly `type` unless `type` is Any().
    engine::Asset* FindAsset(std::string_view assetName,
                             const engine::AssetType& type = engine::AssetType::Any()) const;
    // Loads every object of the bundle across frames, then keeps them as LoadAllAsset does.
    engine::Routine CacheAllAssetAsync();

    const std::string& bundleName() const { return bundleName_; }
    // The entries this one holds a reference on (see AddRetainAsset).
    const std::vector<std::shared_ptr<AssetInfo>>& retainedAssets() const { return refAssets_; }
    // Null when loading failed, after unloading, or once the engine unloaded the bundle.
    engine::AssetBundle* assetBundle() const { return assetBundle_.get(); }
    void SetAssetBundle(engine::AssetBundle* bundle) { assetBundle_ = bundle; }
    // Objects the engine has destroyed meanwhile (their bundle unloaded behind the
    // cache's back) read as absent, never as dangling pointers.
    engine::Asset* asset() const { return asset_.get(); }
    std::optional<ObjectList> assetList() const;

  private:
    void WarnOfMissingAsset(engine::AssetBundle& bundle, std::string_view assetName,
                            const engine::AssetType& type) const;
    void StoreLoaded(const ObjectList& objects);

    const std::string bundleName_;
    engine::Weak<engine::AssetBundle> assetBundle_;
    engine::Weak<engine::Asset> asset_;
    std::optional<std::vector<engine::Weak<engine::Asset>>> assetList_;
    std::vector<std::shared_ptr<AssetInfo>> refAssets_;
    int retainCount_ = 0;
};

}  // namespace Tessel
