#pragma once
// A pending asynchronous load of one bundle name with the handlers of every caller,
// in the order they asked.

#include <memory>
#include <string>
#include <vector>

#include "assets/AssetLoadHandler.h"

namespace Tessel {

class AssetLoadRequest {
  public:
    explicit AssetLoadRequest(std::string assetName) : assetName_(std::move(assetName)) {}

    // Registers a caller; a caller already registered (searching from the last) gets its
    // existing handler back and nothing is added.
    std::shared_ptr<AssetLoadHandler> addHanlder(const AssetLoadHandler::OnLoadFinish& finish,
                                                 const AssetLoadHandler::OnLoadError& error);
    // Withdraws the last handler of that caller, if any.
    void RemoveHandler(const AssetLoadHandler::OnLoadFinish& finish,
                       const AssetLoadHandler::OnLoadError& error);
    void Remove(const std::shared_ptr<AssetLoadHandler>& handler);
    // Tells every handler, in order: the entry when there is one, else the name as an
    // error; disposes each and empties the list.
    void Finish(const std::string& pName, const std::shared_ptr<AssetInfo>& pABInfo);
    // Disposes every handler and empties the list.
    void reset();
    void dispose() { reset(); }

    const std::string& assetName() const { return assetName_; }
    const std::vector<std::shared_ptr<AssetLoadHandler>>& handles() const { return handles_; }

  private:
    // Index of the last handler of that caller, or -1.
    int FindLast(const AssetLoadHandler::OnLoadFinish& finish,
                 const AssetLoadHandler::OnLoadError& error) const;

    const std::string assetName_;
    std::vector<std::shared_ptr<AssetLoadHandler>> handles_;
};

}  // namespace Tessel
