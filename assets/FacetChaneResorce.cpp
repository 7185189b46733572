#include "assets/FacetChaneResorce.h"

#include "assets/RESLoad.h"
#include "core/TesselDebug.h"
#include "platform/engine/ComponentRegistry.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(FacetChaneResorce, FacetChaneResorce::kTypeName);

namespace {

// A member callback of a swap component that does nothing once the component is
// destroyed, so a result arriving after its owner has gone can never reach freed memory.
// Two callbacks are equal when made from the same component and member.
template <class... Args>
class LiveMemberTarget final : public engine::Callback<void(Args...)>::Target {
  public:
    using Method = void (FacetChaneResorce::*)(Args...);
    LiveMemberTarget(FacetChaneResorce* owner, Method method, std::string name)
        : owner_(owner), live_(owner), method_(method), name_(std::move(name)) {}

    void Invoke(Args... args) override {
        if (FacetChaneResorce* owner = live_.get())
            (owner->*method_)(std::forward<Args>(args)...);
    }
    bool SameAs(const typename engine::Callback<void(Args...)>::Target& other) const override {
        auto* same = dynamic_cast<const LiveMemberTarget*>(&other);
        return same && same->owner_ == owner_ && same->method_ == method_;
    }
    std::string Name() const override { return name_; }

  private:
    FacetChaneResorce* owner_;  // identity only; may be gone
    engine::Weak<FacetChaneResorce> live_;
    Method method_;
    std::string name_;
};

// The loader, or nullptr with the error logged.
RESLoad* Loader(const std::string& pAbName) {
    RESLoad* loader = RESLoad::Instance();
    if (!loader)
        TesselDebug::LogError("FacetChaneResorce: no RESLoad to load " + pAbName);
    return loader;
}

}  // namespace

FacetChaneResorce::~FacetChaneResorce() {
    // The engine calls OnDestroy only for a component that woke; this covers the rest.
    Dispose();
}

AssetLoadHandler::OnLoadFinish FacetChaneResorce::FinishCallback() {
    return AssetLoadHandler::OnLoadFinish(
        std::make_shared<LiveMemberTarget<std::shared_ptr<AssetInfo>>>(
            this, &FacetChaneResorce::AsyncLoadFinish, "FacetChaneResorce.AsyncLoadFinish"));
}

AssetLoadHandler::OnLoadError FacetChaneResorce::ErrorCallback() {
    return AssetLoadHandler::OnLoadError(std::make_shared<LiveMemberTarget<const std::string&>>(
        this, &FacetChaneResorce::AsyncLoadError, "FacetChaneResorce.AsyncLoadError"));
}

void FacetChaneResorce::Load(const std::string& pAbName) {
    if (isDestroy_)
        return;
    RESLoad* loader = Loader(pAbName);
    SetAsset(loader ? loader->Load(pAbName) : nullptr);
}

void FacetChaneResorce::AsyncLoad(const std::string& pAbName) {
    if (pAbName.empty() || isDestroy_ || pAbName == asyncAbName_)
        return;
    if (asyncAbName_.empty() && asset_ && asset_->bundleName() == pAbName)
        return;
    RESLoad* loader = Loader(pAbName);
    if (!loader)
        return;
    RemoveAsyncLoad();
    asyncAbName_ = pAbName;
    loader->AsyncLoad(pAbName, FinishCallback(), ErrorCallback());
}

void FacetChaneResorce::SetAsset(std::shared_ptr<AssetInfo> pAsset) {
    // A synchronous swap while a load is pending withdraws from it as well, so no
    // callback stays registered for a name nobody waits for.
    RemoveAsyncLoad();
    asyncAbName_.clear();
    if (isDestroy_)
        pAsset.reset();
    AssetInfo::Hold(asset_, std::move(pAsset));
    if (!isDestroy_)
        OnUpdateAsset();
}

void FacetChaneResorce::RemoveAsyncLoad() {
    if (asyncAbName_.empty())
        return;
    if (RESLoad* loader = RESLoad::Instance())
        loader->RemoveAsyncLoad(asyncAbName_, FinishCallback(), ErrorCallback());
}

void FacetChaneResorce::AsyncLoadFinish(std::shared_ptr<AssetInfo> pAsset) {
    if (pAsset && !asyncAbName_.empty() && pAsset->bundleName() == asyncAbName_)
        SetAsset(std::move(pAsset));
}

void FacetChaneResorce::AsyncLoadError(const std::string& pAbName) {
    if (!asyncAbName_.empty() && pAbName == asyncAbName_)
        SetAsset(nullptr);
}

void FacetChaneResorce::OnDestroy() {
    Dispose();
}

void FacetChaneResorce::Dispose() {
    if (isDestroy_)
        return;
    isDestroy_ = true;
    RemoveAsyncLoad();
    SetAsset(nullptr);
}

}  // namespace Tessel
