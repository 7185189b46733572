#include "assets/AssetLoadHandler.h"

#include <exception>

#include "assets/AssetInfo.h"
#include "core/TesselDebug.h"

namespace Tessel {

namespace {

void LogCallbackFailure(const char* function, const std::exception& error) {
    TesselDebug::LogError(std::string(function) + " " + TesselDebug::Describe(error));
}

}  // namespace

AssetLoadHandler::AssetLoadHandler(std::string assetName, OnLoadFinish finish, OnLoadError error)
    : onFinish_(std::move(finish)), onError_(std::move(error)), assetName_(std::move(assetName)) {}

bool AssetLoadHandler::EqualsHandler(const OnLoadFinish& finish, const OnLoadError& error) const {
    return onFinish_ == finish && onError_ == error;
}

void AssetLoadHandler::Excute(const std::shared_ptr<AssetInfo>& asset) {
    if (!onFinish_)
        return;
    try {
        onFinish_(asset);
    } catch (const std::exception& error) {
        LogCallbackFailure("AssetLoadHandler.Excute", error);
    }
}

void AssetLoadHandler::ExcuteError(const std::string& name) {
    if (!onError_)
        return;
    try {
        onError_(name);
    } catch (const std::exception& error) {
        LogCallbackFailure("AssetLoadHandler.ExcuteError", error);
    }
}

void AssetLoadHandler::Dispose() {
    isDispose_ = true;
    onFinish_ = {};
    onError_ = {};
}

}  // namespace Tessel
