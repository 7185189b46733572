#pragma once
// One caller's pair of callbacks for a pending asynchronous bundle load. Either callback
// may be absent; two handlers are the same caller when both callbacks compare equal.

#include <memory>
#include <string>

#include "platform/engine/Callback.h"

namespace Tessel {

class AssetInfo;

class AssetLoadHandler {
  public:
    using OnLoadFinish = engine::Callback<void(std::shared_ptr<AssetInfo>)>;
    using OnLoadError = engine::Callback<void(const std::string&)>;

    AssetLoadHandler(std::string assetName, OnLoadFinish finish, OnLoadError error);

    bool EqualsHandler(const OnLoadFinish& finish, const OnLoadError& error) const;
    // Each calls its callback when present; an exception from it is logged as an error.
    void Excute(const std::shared_ptr<AssetInfo>& asset);
    void ExcuteError(const std::string& name);
    // Marks the handler done and drops both callbacks.
    void Dispose();

    const std::string& assetName() const { return assetName_; }
    bool IsDispose() const { return isDispose_; }

  private:
    OnLoadFinish onFinish_;
    OnLoadError onError_;
    const std::string assetName_;
    bool isDispose_ = false;
};

}  // namespace Tessel
