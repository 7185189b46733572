#pragma once
// The process-wide cache of loaded bundles by lookup name, in registration order.
// Entries leave it only through Check, which unloads every entry nobody references.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetInfo.h"
#include "core/Singleton.h"

namespace Tessel {

class ResourceCacheManager : public Singleton<ResourceCacheManager> {
  public:
    // The loaders use Instance(); scripts and tests may also make caches of their own.
    ResourceCacheManager() = default;

    std::shared_ptr<AssetInfo> GetAssetByName(std::string_view pName) const;
    // Registers the entry under its bundle name. Throws std::invalid_argument, changing
    // nothing, when the entry is null or the name is cached already.
    void SetAsst(std::shared_ptr<AssetInfo> pAsset);
    // The entry cached under `name`, or a new entry wrapping `bundle` (which may be null)
    // registered now. A bundle that arrives for a name cached meanwhile is unloaded again.
    std::shared_ptr<AssetInfo> GetOrRegister(const std::string& name, engine::AssetBundle* bundle);
    // Walks the entries from the last registered to the first and removes and unloads
    // (with all loaded objects) each one whose count is 0. Dependencies registered before
    // their dependents are thereby swept in the same walk.
    void Check();
    // Unloads every entry, whatever its count, and empties the cache: a fresh start for a
    // test program that runs its tests again in the same process.
    void Clear();
    // One line per entry in registration order: name, two spaces, count, "\n".
    std::string RetainCout() const;

    const std::vector<std::shared_ptr<AssetInfo>>& assetList() const { return assetList_; }

  private:
    std::map<std::string, std::shared_ptr<AssetInfo>, std::less<>> assetDic_;
    std::vector<std::shared_ptr<AssetInfo>> assetList_;
};

}  // namespace Tessel
