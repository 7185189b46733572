#include "assets/AssetLoadRequest.h"

#include <algorithm>

namespace Tessel {

int AssetLoadRequest::FindLast(const AssetLoadHandler::OnLoadFinish& finish,
                               const AssetLoadHandler::OnLoadError& error) const {
    for (int i = static_cast<int>(handles_.size()) - 1; i >= 0; --i)
        if (handles_[i]->EqualsHandler(finish, error))
            return i;
    return -1;
}

std::shared_ptr<AssetLoadHandler> AssetLoadRequest::addHanlder(
    const AssetLoadHandler::OnLoadFinish& finish, const AssetLoadHandler::OnLoadError& error) {
    if (int index = FindLast(finish, error); index >= 0)
        return handles_[index];
    handles_.push_back(std::make_shared<AssetLoadHandler>(assetName_, finish, error));
    return handles_.back();
}

void AssetLoadRequest::RemoveHandler(const AssetLoadHandler::OnLoadFinish& finish,
                                     const AssetLoadHandler::OnLoadError& error) {
    if (int index = FindLast(finish, error); index >= 0)
        handles_.erase(handles_.begin() + index);
}

void AssetLoadRequest::Remove(const std::shared_ptr<AssetLoadHandler>& handler) {
    std::erase(handles_, handler);
}

void AssetLoadRequest::Finish(const std::string& pName, const std::shared_ptr<AssetInfo>& pABInfo) {
    // Callbacks may add or withdraw callers of other requests; this list is taken whole
    // first so such calls never disturb the walk.
    std::vector<std::shared_ptr<AssetLoadHandler>> handlers = std::move(handles_);
    handles_.clear();
    for (const auto& handler : handlers) {
        if (pABInfo)
            handler->Excute(pABInfo);
        else
            handler->ExcuteError(pName);
        handler->Dispose();
    }
}

void AssetLoadRequest::reset() {
    for (const auto& handler : handles_)
        handler->Dispose();
    handles_.clear();
}

}  // namespace Tessel
