#include "assets/RESLoad.h"

#include <exception>

#include "assets/BundleFileLoads.h"
#include "assets/ResConfigManager.h"
#include "assets/ResourceCacheManager.h"
#include "core/TesselDebug.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetRequests.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/NearestNames.h"
#include "platform/engine/ScriptCaller.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(RESLoad, RESLoad::kTypeName);

namespace {

// An object as log text: its name and type, or nothing.
std::string ObjectText(const engine::Asset* asset) {
    if (!engine::IsAlive(asset))
        return {};
    return asset->name() + " (" + std::string(asset->type().name) + ")";
}

// The configuration entry of a dependency of `owner`, or nullptr when it is to be skipped:
// the owner itself, or a name without an entry of its own (logged like any unconfigured
// bundle, with `errorPrefix`).
const ResInfo* DependencyInfo(const std::string& owner, const std::string& dependency,
                              const char* errorPrefix) {
    if (dependency == owner)
        return nullptr;
    const ResInfo* info = ResConfigManager::Instance().GetResInfo(dependency);
    if (!info)
        TesselDebug::LogError(errorPrefix + dependency);
    return info;
}

// The caller's line and the configured names nearest to a bundle name it misspelt.
void WarnOfUnknownBundle(const std::string& name) {
    const std::optional<ResVersion>& config = ResConfigManager::Instance().config();
    if (!config)
        return;  // "没有加载：resconfig.jz" says it already
    std::vector<std::string> names;
    for (const auto& [configured, info] : config->bundles)
        names.push_back(configured);
    TesselDebug::LogWarning(engine::ScriptCaller() + "no bundle \"" + name +
                            "\" in the resource configuration" + engine::DidYouMean(name, names));
}

constexpr const char* kLoadError = "Load Error . Can not find asset name is :";
constexpr const char* kAsyncLoadError = "AsyncLoad Error . Can not find asset name is :";

}  // namespace

// What one load routine holds: its slot and a reference on each dependency it adopted.
// Both are given back when the routine ends, whether it delivered or was stopped.
class RESLoad::LoadHold {
  public:
    LoadHold(RESLoad& owner, std::string name) : owner_(&owner), name_(std::move(name)) {}
    LoadHold(const LoadHold&) = delete;
    LoadHold& operator=(const LoadHold&) = delete;
    ~LoadHold() {
        ReleaseDependencies();
        if (RESLoad* owner = owner_.get(); owner && !delivered_)
            owner->Requeue(name_);
    }

    std::vector<std::shared_ptr<AssetInfo>>& adopted() { return adopted_; }
    void ReleaseDependencies() {
        for (const auto& dependency : adopted_)
            dependency->Release();
        adopted_.clear();
    }
    void Deliver(const std::shared_ptr<AssetInfo>& entry) {
        ReleaseDependencies();
        delivered_ = true;
        if (RESLoad* owner = owner_.get())
            owner->Deliver(name_, entry);
    }

  private:
    engine::Weak<RESLoad> owner_;
    std::string name_;
    std::vector<std::shared_ptr<AssetInfo>> adopted_;
    bool delivered_ = false;
};

std::shared_ptr<AssetInfo> RESLoad::Load(const std::string& pAbName) {
    ResourceCacheManager& cache = ResourceCacheManager::Instance();
    if (std::shared_ptr<AssetInfo> cached = cache.GetAssetByName(pAbName))
        return cached;
    const ResInfo* info = ResConfigManager::Instance().GetResInfo(pAbName);
    if (!info) {
        TesselDebug::LogError(kLoadError + pAbName);
        WarnOfUnknownBundle(pAbName);
        return nullptr;
    }
    std::vector<std::shared_ptr<AssetInfo>> dependencies;
    for (const std::string& name : info->dependencies) {
        if (std::shared_ptr<AssetInfo> cached = cache.GetAssetByName(name)) {
            dependencies.push_back(cached);
        } else if (const ResInfo* dependency = DependencyInfo(pAbName, name, kLoadError)) {
            engine::AssetBundle* bundle =
                BundleFileLoads::Load(ResConfigManager::GetABFilePath(*dependency));
            dependencies.push_back(cache.GetOrRegister(name, bundle));
        }
    }
    const std::string path = ResConfigManager::GetABFilePath(*info);
    engine::AssetBundle* bundle = BundleFileLoads::Load(path);
    if (!bundle) {
        // Nothing is cached, so a later Load tries the file again (it may be downloaded by then).
        TesselDebug::LogError("RESLoad.Load: no bundle " + pAbName + " in " + path);
        return nullptr;
    }
    std::shared_ptr<AssetInfo> entry = cache.GetOrRegister(pAbName, bundle);
    for (const auto& dependency : dependencies) {
        entry->AddRetainAsset(dependency);
        dependency->LoadAllAsset();
        TesselDebug::Log("RESLoad.Load dependencies-->" + dependency->bundleName() +
                         ObjectText(dependency->asset()));
    }
    entry->LoadAllAsset();
    return entry;
}

std::shared_ptr<AssetInfo> RESLoad::AsyncLoad(const std::string& pAbName,
                                              const AssetLoadHandler::OnLoadFinish& pFinish,
                                              const AssetLoadHandler::OnLoadError& pError) {
    if (!pFinish && !asyncLuaRequestDic_.contains(pAbName)) {
        TesselDebug::LogError("没有传入回调监听函数");
        return nullptr;
    }
    if (std::shared_ptr<AssetInfo> cached =
            ResourceCacheManager::Instance().GetAssetByName(pAbName)) {
        if (pFinish) {
            try {
                pFinish(cached);
            } catch (const std::exception& error) {
                TesselDebug::LogError(TesselDebug::Describe(error));
            }
        }
        CallAsyncLoadCallback(pAbName, cached);
        return cached;
    }
    // Said now, while the calling script line is known; the load itself fails later.
    if (const auto& config = ResConfigManager::Instance().config();
        config && !config->bundles.contains(pAbName))
        WarnOfUnknownBundle(pAbName);
    std::shared_ptr<AssetLoadRequest>& request = asyncRequestDic_[pAbName];
    if (!request) {
        request = std::make_shared<AssetLoadRequest>(pAbName);
        waitLoads_.push_back(pAbName);
    }
    request->addHanlder(pFinish, pError);
    StartWaitingLoad();
    return nullptr;
}

std::shared_ptr<AssetInfo> RESLoad::LuaAsyncLoad(const std::string& pAbName) {
    asyncLuaRequestDic_.insert(pAbName);
    return AsyncLoad(pAbName, {}, {});
}

void RESLoad::RemoveAsyncLoad(const std::string& pAbName,
                              const AssetLoadHandler::OnLoadFinish& pFinish,
                              const AssetLoadHandler::OnLoadError& pError) {
    if (!pFinish && asyncLuaRequestDic_.contains(pAbName))
        return;
    if (ResourceCacheManager::Instance().GetAssetByName(pAbName))
        return;
    if (std::shared_ptr<AssetLoadRequest> request = PendingRequest(pAbName))
        request->RemoveHandler(pFinish, pError);
}

std::shared_ptr<AssetLoadRequest> RESLoad::PendingRequest(std::string_view name) const {
    auto found = asyncRequestDic_.find(name);
    return found == asyncRequestDic_.end() ? nullptr : found->second;
}

void RESLoad::StartWaitingLoad() {
    // An inactive object runs no routines: the names wait for OnEnable.
    if (curLoadNum_ >= MAX_LOAD || waitLoads_.empty() || !sceneObject().activeInHierarchy())
        return;
    std::string name = std::move(waitLoads_.front());
    waitLoads_.pop_front();
    ++curLoadNum_;
    StartRoutine(LoadRoutine(std::move(name)));
}

void RESLoad::Requeue(const std::string& name) {
    --curLoadNum_;
    if (asyncRequestDic_.contains(name))
        waitLoads_.push_front(name);
}

void RESLoad::OnEnable() {
    for (int started = curLoadNum_; started < MAX_LOAD && !waitLoads_.empty(); ++started)
        StartWaitingLoad();
}

engine::Routine RESLoad::LoadRoutine(std::string name) {
    LoadHold hold(*this, name);
    ResourceCacheManager& cache = ResourceCacheManager::Instance();
    const ResInfo* found = ResConfigManager::Instance().GetResInfo(name);
    if (!found) {
        TesselDebug::LogError(kAsyncLoadError + name);
        hold.Deliver(nullptr);
        co_return;
    }
    const ResInfo info = *found;  // the routine outlives any single frame's view

    std::vector<std::shared_ptr<AssetInfo>>& adopted = hold.adopted();
    std::vector<AssetRequest> pending;
    for (const std::string& dependency : info.dependencies) {
        if (std::shared_ptr<AssetInfo> cached = cache.GetAssetByName(dependency)) {
            cached->Retain();
            adopted.push_back(cached);
        } else if (const ResInfo* dependencyInfo =
                       DependencyInfo(name, dependency, kAsyncLoadError)) {
            pending.push_back({dependency, BundleFileLoads::LoadAsync(
                                               ResConfigManager::GetABFilePath(*dependencyInfo))});
        }
    }
    engine::Routine dependencies = AwaitDependencies(std::move(pending), adopted);
    co_await dependencies;

    std::shared_ptr<AssetInfo> result = cache.GetAssetByName(name);
    if (!result) {
        std::shared_ptr<engine::AssetBundleCreateRequest> load =
            BundleFileLoads::LoadAsync(ResConfigManager::GetABFilePath(info));
        // A named awaiter: GCC 12 frees a temporary awaiter's operation too early.
        engine::WaitUntilDone untilLoaded{load};
        co_await untilLoaded;
        engine::AssetBundle* bundle = load->assetBundle();
        result = cache.GetAssetByName(name);
        if (result && bundle && bundle != result->assetBundle()) {
            bundle->Unload(false);
        } else if (!result && bundle) {
            result = cache.GetOrRegister(name, bundle);
            for (const auto& dependency : adopted) {
                result->AddRetainAsset(dependency);
                dependency->LoadAllAsset();
            }
            result->LoadAllAsset();
        }
    }
    hold.Deliver(result);
}

engine::Routine RESLoad::AwaitDependencies(std::vector<AssetRequest> pending,
                                           std::vector<std::shared_ptr<AssetInfo>>& adopted) {
    ResourceCacheManager& cache = ResourceCacheManager::Instance();
    while (!pending.empty()) {
        for (int i = static_cast<int>(pending.size()) - 1; i >= 0; --i) {
            std::shared_ptr<engine::AssetBundleCreateRequest> load = pending[i].asc;
            if (load->isDone()) {
                std::shared_ptr<AssetInfo> entry =
                    cache.GetOrRegister(pending[i].Name, load->assetBundle());
                entry->Retain();
                adopted.push_back(entry);
                pending.erase(pending.begin() + i);
            }
            // A named awaiter: GCC 12 frees a temporary awaiter's operation too early.
            engine::WaitUntilDone untilLoaded{load};
            co_await untilLoaded;
        }
        co_await engine::NextFrame{};
    }
}

void RESLoad::Deliver(const std::string& name, const std::shared_ptr<AssetInfo>& entry) {
    --curLoadNum_;
    StartWaitingLoad();
    if (entry)
        entry->LoadAllAsset();
    auto found = asyncRequestDic_.find(name);
    if (found != asyncRequestDic_.end()) {
        std::shared_ptr<AssetLoadRequest> request = found->second;
        asyncRequestDic_.erase(found);
        request->Finish(name, entry);
    }
    CallAsyncLoadCallback(name, entry);
}

void RESLoad::CallAsyncLoadCallback(const std::string& name,
                                    const std::shared_ptr<AssetInfo>& entry) {
    if (!asyncLuaHandler_)
        return;
    // Like a script callback handle: a failing callback is logged, never passed on.
    try {
        asyncLuaHandler_(name, entry);
    } catch (const std::exception& error) {
        TesselDebug::LogException(error);
    }
}

}  // namespace Tessel
