#include "assets/BundleFileLoads.h"

#include "platform/assets/LoadWorker.h"

namespace Tessel {

std::map<std::string, std::weak_ptr<engine::AssetBundleCreateRequest>>&
BundleFileLoads::InFlight() {
    static std::map<std::string, std::weak_ptr<engine::AssetBundleCreateRequest>> loads;
    return loads;
}

std::shared_ptr<engine::AssetBundleCreateRequest> BundleFileLoads::Shared(const std::string& path) {
    auto& loads = InFlight();
    auto found = loads.find(path);
    if (found == loads.end())
        return nullptr;
    std::shared_ptr<engine::AssetBundleCreateRequest> load = found->second.lock();
    // A finished load is worth sharing only while its bundle is still loaded.
    if (load && (!load->isDone() || load->assetBundle()))
        return load;
    loads.erase(found);
    return nullptr;
}

std::shared_ptr<engine::AssetBundleCreateRequest> BundleFileLoads::LoadAsync(
    const std::string& path) {
    if (std::shared_ptr<engine::AssetBundleCreateRequest> shared = Shared(path))
        return shared;
    std::shared_ptr<engine::AssetBundleCreateRequest> load =
        engine::AssetBundle::LoadFromFileAsync(path);
    InFlight()[path] = load;
    return load;
}

engine::AssetBundle* BundleFileLoads::Load(const std::string& path) {
    std::shared_ptr<engine::AssetBundleCreateRequest> shared = Shared(path);
    if (!shared)
        return engine::AssetBundle::LoadFromFile(path);
    if (!shared->isDone())
        engine::LoadWorker::Drain();
    return shared->assetBundle();
}

}  // namespace Tessel
