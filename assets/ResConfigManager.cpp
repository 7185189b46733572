#include "assets/ResConfigManager.h"

#include <filesystem>
#include <vector>

#include "assets/WWWFileLoad.h"
#include "core/FileHelper.h"
#include "core/JsonHelper.h"
#include "core/TesselDebug.h"
#include "platform/engine/Application.h"

namespace Tessel {

ResConfigManager& ResConfigManager::Instance() {
    // Main thread only, so no lock.
    static ResConfigManager* instance = new ResConfigManager();
    return *instance;
}

ResConfigManager::ResConfigManager() {
    packetAssetsRoot_ = engine::Application::dataPath() + std::string(kResRoot);
    sdCardDataRoot_ = engine::Application::persistentDataPath() + std::string(kResRoot);
    packetAssetsPath_ = packetAssetsRoot_ + std::string(kConfigFile);
    sdCardDataPath_ = sdCardDataRoot_ + std::string(kConfigFile);
}

void ResConfigManager::LoadConfig() {
    const std::vector<std::string> candidates = {sdCardDataPath_};
    for (const std::string& path : candidates) {
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        TesselDebug::Log("LoadConfig FileHelper:" + path);
        config_ = FileHelper::ReadJsonFile<ResVersion>(path, true);
        return;
    }
    LoadPackagedConfig();
}

void ResConfigManager::LoadPackagedConfig() {
    TesselDebug::Log("LoadConfig WWWFileLoad:" + packetAssetsPath_);
    WWWFileLoad* reader = WWWFileLoad::Instance();
    if (reader == nullptr) {
        TesselDebug::LogError("LoadConfig: WWWFileLoad is not running");
        return;
    }
    // Null after a time-out (logged by the reader): the configuration stays as it was.
    if (WWWFileLoad::Request request = reader->Load(packetAssetsPath_))
        config_ = JsonHelper::ToObject<ResVersion>(request->data(), true);
}

const ResInfo* ResConfigManager::GetResInfo(std::string_view pAbName) const {
    if (!config_) {
        TesselDebug::LogError("没有加载：resconfig.jz");
        return nullptr;
    }
    auto found = config_->bundles.find(std::string(pAbName));
    return found == config_->bundles.end() ? nullptr : &found->second;
}

std::string ResConfigManager::GetABFilePath(const ResInfo& info) {
    const ResConfigManager& manager = Instance();
    const std::string& root = info.isPackage ? manager.packetAssetsRoot_ : manager.sdCardDataRoot_;
    return root + "/" + info.abName;
}

}  // namespace Tessel
