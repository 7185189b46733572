#pragma once
// The asynchronous operations of AssetBundle. Both are completed by the loader thread
// and finished on the main thread the first time isDone() sees the work done, so
// engine objects are only ever made on the main thread. Poll them from the main
// thread (routines do, through WaitUntilDone). A changed `priority` reaches the loader
// thread with the next isDone() call, and reorders the request while it still waits.
// A bundle request dropped before it finished gives its file back: the loader's result
// is discarded and the file may be loaded again at once.

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/engine/AsyncOperation.h"

namespace engine {

namespace detail {
// What the loader thread hands over: written before `done` is set (release).
struct LoadState {
    std::atomic<bool> done{false};
    std::atomic<float> progress{0.f};
    std::shared_ptr<std::atomic<int>> priority = std::make_shared<std::atomic<int>>(0);
};
}  // namespace detail

class AssetBundleCreateRequest final : public AsyncOperation {
  public:
    AssetBundleCreateRequest(std::string path, std::string key);
    ~AssetBundleCreateRequest() override;
    AssetBundleCreateRequest(const AssetBundleCreateRequest&) = delete;
    AssetBundleCreateRequest& operator=(const AssetBundleCreateRequest&) = delete;

    bool isDone() const override;
    float progress() const override;
    // The bundle once done; nullptr before, or when loading failed.
    AssetBundle* assetBundle() const;
    const std::string& path() const { return path_; }

  private:
    friend class AssetBundle;
    struct State : detail::LoadState {
        std::optional<BundleFile> file;
        std::string error;
    };
    void Finish() const;

    std::string path_;
    std::string key_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    mutable bool finished_ = false;
    mutable Weak<AssetBundle> bundle_;
};

class AssetBundleRequest final : public AsyncOperation {
  public:
    bool isDone() const override;
    float progress() const override;
    // The first asset loaded, or nullptr.
    Asset* asset() const;
    std::vector<Asset*> allAssets() const;

  private:
    friend class AssetBundle;
    struct Prepared {
        const BundleEntry* entry;
        AssetFinisher finisher;  // empty when preparing failed
        std::string error;
    };
    struct State : detail::LoadState {
        std::shared_ptr<const BundleFile> file;  // the entries', kept while the bundle reloads
        std::vector<Prepared> prepared;
    };
    void Finish() const;

    Weak<AssetBundle> bundle_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
    mutable bool finished_ = false;
    mutable std::vector<Weak<Asset>> assets_;
};

}  // namespace engine
