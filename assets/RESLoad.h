#pragma once
// Turns bundle lookup names into loaded cache entries: synchronously, or across frames
// with at most MAX_LOAD loads running at once, one pending request per name however
// many callers ask. Configured dependencies are loaded and registered before the
// bundle that needs them, and the new entry holds one reference on each. A freshly
// loaded entry is handed out with a count of 0. Main thread only.

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "assets/AssetInfo.h"
#include "assets/AssetLoadHandler.h"
#include "assets/AssetLoadRequest.h"
#include "assets/AssetRequest.h"
#include "assets/ResInfo.h"
#include "bridge/CS2LuaCallbackHandle.h"
#include "core/SingletonComponent.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Routine.h"

namespace Tessel {

class RESLoad : public SingletonComponent<RESLoad> {
  public:
    static constexpr const char* kTypeName = "Tessel.RESLoad";
    // Told of every asynchronous result: the bundle name and the entry (null on failure).
    using AsyncLoadCallback =
        engine::Callback<void(const std::string& name, std::shared_ptr<AssetInfo> entry)>;

    // Most loading routines running at once; scripts may change it.
    static inline int MAX_LOAD = 3;
    // Readable and writable by scripts; nothing here depends on it.
    static inline bool EDITOR_SUE_AB = false;
    // Script callbacks for scene loads that scripts may set; nothing here calls them.
    CS2LuaCallbackHandle LoadScendFinishHandler;
    CS2LuaCallbackHandle LoadScendProgressHandler;

    // The cached entry, or the bundle loaded now after its dependencies; null when the
    // name is not configured.
    std::shared_ptr<AssetInfo> Load(const std::string& pAbName);
    // The cached entry at once (after telling pFinish and the global callback), or null
    // with the result delivered later to pFinish / pError and the global callback.
    std::shared_ptr<AssetInfo> AsyncLoad(const std::string& pAbName,
                                         const AssetLoadHandler::OnLoadFinish& pFinish,
                                         const AssetLoadHandler::OnLoadError& pError);
    // A script's request: its result reaches scripts only through the global callback.
    std::shared_ptr<AssetInfo> LuaAsyncLoad(const std::string& pAbName);
    // An empty callback clears it.
    void SetAsyncLoadCallback(AsyncLoadCallback callback) {
        asyncLuaHandler_ = std::move(callback);
    }
    // Withdraws one caller from a pending load; the load itself goes on.
    void RemoveAsyncLoad(const std::string& pAbName, const AssetLoadHandler::OnLoadFinish& pFinish,
                         const AssetLoadHandler::OnLoadError& pError);
    static std::string GetPath(std::string pAbName) { return pAbName; }

    int curLoadNum() const { return curLoadNum_; }
    const std::deque<std::string>& waitLoads() const { return waitLoads_; }
    std::shared_ptr<AssetLoadRequest> PendingRequest(std::string_view name) const;

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    // Loads stopped by a deactivation wait in the queue; they start again here.
    void OnEnable() override;

  private:
    class LoadHold;
    // Starts the first waiting name when a slot is free (at most one per call).
    void StartWaitingLoad();
    // A load routine that ended before delivering (its component was deactivated or
    // destroyed) gives back its slot; its callers wait for the name to load again.
    void Requeue(const std::string& name);
    engine::Routine LoadRoutine(std::string name);
    // Waits for the pending dependency loads, adopting (and holding) each entry.
    engine::Routine AwaitDependencies(std::vector<AssetRequest> pending,
                                      std::vector<std::shared_ptr<AssetInfo>>& adopted);
    void Deliver(const std::string& name, const std::shared_ptr<AssetInfo>& entry);
    void CallAsyncLoadCallback(const std::string& name, const std::shared_ptr<AssetInfo>& entry);

    std::set<std::string, std::less<>> asyncLuaRequestDic_;
    AsyncLoadCallback asyncLuaHandler_;
    std::map<std::string, std::shared_ptr<AssetLoadRequest>, std::less<>> asyncRequestDic_;
    std::deque<std::string> waitLoads_;
    int curLoadNum_ = 0;
};

}  // namespace Tessel
