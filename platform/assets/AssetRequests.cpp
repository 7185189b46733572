#include "platform/assets/AssetRequests.h"

#include "platform/engine/FrameProbe.h"
#include "platform/engine/Log.h"

namespace engine {

AssetBundleCreateRequest::AssetBundleCreateRequest(std::string path, std::string key)
    : path_(std::move(path)), key_(std::move(key)) {}

bool AssetBundleCreateRequest::isDone() const {
    state_->priority->store(priority, std::memory_order_relaxed);
    if (!finished_ && state_->done.load(std::memory_order_acquire)) {
        ProbeSpan span(ProbeKind::Bundle);
        Finish();
    }
    return finished_;
}

float AssetBundleCreateRequest::progress() const {
    return isDone() ? 1.f : state_->progress.load(std::memory_order_relaxed);
}

AssetBundle* AssetBundleCreateRequest::assetBundle() const {
    return isDone() ? bundle_.get() : nullptr;
}

bool AssetBundleRequest::isDone() const {
    state_->priority->store(priority, std::memory_order_relaxed);
    if (!finished_ && state_->done.load(std::memory_order_acquire)) {
        ProbeSpan span(ProbeKind::Bundle);
        Finish();
    }
    return finished_;
}

float AssetBundleRequest::progress() const {
    return isDone() ? 1.f : state_->progress.load(std::memory_order_relaxed);
}

Asset* AssetBundleRequest::asset() const {
    if (!isDone())
        return nullptr;
    for (const auto& asset : assets_)
        if (asset)
            return asset.get();
    return nullptr;
}

std::vector<Asset*> AssetBundleRequest::allAssets() const {
    std::vector<Asset*> live;
    if (isDone())
        for (const auto& asset : assets_)
            if (asset)
                live.push_back(asset.get());
    return live;
}

}  // namespace engine
