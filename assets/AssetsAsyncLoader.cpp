#include "assets/AssetsAsyncLoader.h"

#include "assets/BundleFileLoads.h"
#include "assets/ResConfigManager.h"
#include "assets/ResourceCacheManager.h"
#include "core/TesselDebug.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetRequests.h"
#include "platform/assets/LoadWorker.h"

namespace Tessel {

namespace {
constexpr const char* kNotConfigured = "AssetsAsyncLoader Error . Can not find asset name is :";
}

void AssetsAsyncLoader::Load(const std::string& abName) {
    name_ = abName;
    const ResInfo* info = ResConfigManager::Instance().GetResInfo(abName);
    if (!info) {
        TesselDebug::LogError(kNotConfigured + abName);
        resInfo_.reset();
        return;
    }
    resInfo_ = *info;
    assetsNum_ = static_cast<int>(info->dependencies.size()) + 1;
    for (const std::string& dependency : info->dependencies)
        if (dependency != abName)
            waitLoads_.push_back(dependency);
    waitLoads_.push_back(abName);
}

bool AssetsAsyncLoader::checkDone() {
    if (requests_.empty() && waitLoads_.empty())
        return true;
    for (int i = static_cast<int>(requests_.size()) - 1; i >= 0; --i) {
        if (!requests_[i].asc->isDone())
            continue;
        AssetRequest finished = std::move(requests_[i]);
        requests_.erase(requests_.begin() + i);
        Finish(finished);
    }
    while (!waitLoads_.empty() && static_cast<int>(requests_.size()) < MAX_LOAD) {
        // The bundle itself (queued last) waits until its dependencies are in.
        if (waitLoads_.front() == name_ && !requests_.empty())
            break;
        std::string next = std::move(waitLoads_.front());
        waitLoads_.pop_front();
        Start(next);
    }
    if (!requests_.empty() || !waitLoads_.empty())
        return false;
    AdoptCollected();
    return true;
}

void AssetsAsyncLoader::Dispose() {
    waitLoads_.clear();
    // The engine keeps a file reserved until its load has been seen to finish, so loads
    // in flight are waited for and cached (at count 0, for the next sweep) rather than
    // dropped, which would leave their files unloadable.
    if (!requests_.empty())
        engine::LoadWorker::Drain();
    for (const AssetRequest& request : requests_)
        if (request.asc->isDone())
            Finish(request);
    requests_.clear();
    while (!assets_.empty()) {
        assets_.back()->Release();
        assets_.pop_back();
    }
    if (target_) {
        target_->Release();
        target_.reset();
    }
    resInfo_.reset();
}

void AssetsAsyncLoader::Start(const std::string& name) {
    if (std::shared_ptr<AssetInfo> cached = ResourceCacheManager::Instance().GetAssetByName(name)) {
        cached->Retain();
        Collect(name, cached);
        return;
    }
    const ResInfo* info = ResConfigManager::Instance().GetResInfo(name);
    if (!info) {
        TesselDebug::LogError(kNotConfigured + name);
        return;
    }
    requests_.push_back({name, BundleFileLoads::LoadAsync(ResConfigManager::GetABFilePath(*info))});
}

void AssetsAsyncLoader::Finish(const AssetRequest& request) {
    ResourceCacheManager& cache = ResourceCacheManager::Instance();
    engine::AssetBundle* bundle = request.asc->assetBundle();
    std::shared_ptr<AssetInfo> entry = cache.GetAssetByName(request.Name);
    if (!entry && !bundle)
        return;
    entry = cache.GetOrRegister(request.Name, bundle);
    entry->Retain();
    Collect(request.Name, entry);
}

void AssetsAsyncLoader::Collect(const std::string& name, const std::shared_ptr<AssetInfo>& entry) {
    if (!target_ && name == name_)
        target_ = entry;
    else
        assets_.push_back(entry);
}

void AssetsAsyncLoader::AdoptCollected() {
    while (!assets_.empty()) {
        std::shared_ptr<AssetInfo> dependency = std::move(assets_.back());
        assets_.pop_back();
        dependency->Release();
        if (target_) {
            target_->AddRetainAsset(dependency);
            dependency->LoadAllAsset();
        }
    }
    if (target_)
        target_->LoadAllAsset();
}

}  // namespace Tessel
