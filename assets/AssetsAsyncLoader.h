#pragma once
// A loader object that its owner polls: Load names a bundle, checkDone is called (for
// example once a frame) until it returns true, then asset() is the bundle's entry, which
// holds one reference on each of its dependencies. Up to MAX_LOAD bundle files load at
// once; the bundle itself starts only after all its dependencies have finished, so it
// is registered after them. The loader keeps one reference on the entry until Dispose.
// Main thread only.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/AssetInfo.h"
#include "assets/AssetRequest.h"
#include "assets/ResInfo.h"

namespace Tessel {

class AssetsAsyncLoader {
  public:
    static inline int MAX_LOAD = 3;

    // Queues the configured dependencies, in order, then the bundle. A name without a
    // configuration entry is logged and not queued.
    void Load(const std::string& abName);
    // Advances the loads; true once nothing is in flight or waiting.
    bool checkDone();
    // Lets go of everything held. Loads still in flight are waited for (this blocks until
    // the loader thread has read them) and left in the cache at count 0.
    void Dispose();

    // The entry of the named bundle once loaded; null before or when it failed.
    const std::shared_ptr<AssetInfo>& asset() const { return target_; }
    int assetsNum() const { return assetsNum_; }

  private:
    // A cached name contributes its entry at once; others start loading their file.
    void Start(const std::string& name);
    void Finish(const AssetRequest& request);
    // Holds the entry until the loader is done or disposed.
    void Collect(const std::string& name, const std::shared_ptr<AssetInfo>& entry);
    // Makes the target hold every collected entry and drops the loader's holds.
    void AdoptCollected();

    std::string name_;
    std::shared_ptr<AssetInfo> target_;
    std::optional<ResInfo> resInfo_;
    int assetsNum_ = 1;
    std::deque<std::string> waitLoads_;
    std::vector<std::shared_ptr<AssetInfo>> assets_;
    std::vector<AssetRequest> requests_;
};

}  // namespace Tessel
