#pragma once
// The engine refuses to load a bundle file while another load of it is in flight, so
// loaders that may ask for the same file at the same time (two bundles with a common
// dependency, a bundle asked for while it loads as a dependency, a synchronous load of
// a file in flight) share one load of it through here. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetRequests.h"

namespace Tessel {

class BundleFileLoads {
  public:
    // The load of `path` already in flight (or finished with a bundle that is still
    // loaded), or a new asynchronous load of it.
    static std::shared_ptr<engine::AssetBundleCreateRequest> LoadAsync(const std::string& path);
    // The bundle of `path` now: the result of its load in flight (waiting for the loader
    // thread), or of a new synchronous load. nullptr when the file cannot be loaded.
    static engine::AssetBundle* Load(const std::string& path);

  private:
    // The shared load of `path`, or nullptr when there is none worth sharing.
    static std::shared_ptr<engine::AssetBundleCreateRequest> Shared(const std::string& path);
    static std::map<std::string, std::weak_ptr<engine::AssetBundleCreateRequest>>& InFlight();
};

}  // namespace Tessel
