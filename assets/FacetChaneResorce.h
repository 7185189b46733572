#pragma once
// Base of the components that show the content of one asset bundle at a time and swap
// it when given a new bundle name (a sprite, a texture, an audio clip). The component
// holds exactly one reference on the entry it shows, waits for at most one bundle name,
// ignores results for names it no longer waits for, and lets go of everything once when
// it is destroyed, also while a load is pending. Main thread only.

#include <memory>
#include <string>

#include "assets/AssetInfo.h"
#include "assets/AssetLoadHandler.h"
#include "platform/engine/Component.h"

namespace Tessel {

class FacetChaneResorce : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Tessel.FacetChaneResorce";
    ~FacetChaneResorce() override;

    // Swaps to the bundle now; a failed load leaves nothing held.
    void Load(const std::string& pAbName);
    // Swaps to the bundle once it has arrived; a cached bundle is shown at once.
    void AsyncLoad(const std::string& pAbName);
    // Holds and shows `pAsset` (nothing once destroyed), releasing the entry held before,
    // and stops waiting for a pending name.
    void SetAsset(std::shared_ptr<AssetInfo> pAsset);
    // Withdraws this component's callbacks from its pending load.
    void RemoveAsyncLoad();
    // The callbacks this component hands to RESLoad::AsyncLoad.
    void AsyncLoadFinish(std::shared_ptr<AssetInfo> pAsset);
    void AsyncLoadError(const std::string& pAbName);

    bool isDestroy() const { return isDestroy_; }
    // The name of the pending load; empty when none.
    const std::string& asyncAbName() const { return asyncAbName_; }
    const std::shared_ptr<AssetInfo>& asset() const { return asset_; }

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    // Shows the held entry (called after every change, never once destroyed).
    virtual void OnUpdateAsset() = 0;
    void OnDestroy() override;

  private:
    AssetLoadHandler::OnLoadFinish FinishCallback();
    AssetLoadHandler::OnLoadError ErrorCallback();
    // Lets go of the pending load and the held entry, once.
    void Dispose();

    bool isDestroy_ = false;
    std::string asyncAbName_;
    std::shared_ptr<AssetInfo> asset_;
};

}  // namespace Tessel
