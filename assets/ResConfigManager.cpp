#include "assets/ResConfigManager.h"

#include <filesystem>
#include <vector>

#include "assets/WWWFileLoad.h"
#include "core/FileHelper.h"
#include "core/JsonHelper.h"
#include "core/TesselDebug.h"
#include "platform/engine/Application.h"

namespace Tessel {

namespace fs = std::filesystem;

namespace {

// True when `abName` is a relative path that stays below its root as written: no root
// name, no leading "..". (Symbolic links are checked when the file is asked for.)
bool StaysInside(const std::string& abName) {
    const fs::path path = fs::path(abName).lexically_normal();
    return !path.has_root_name() && !path.has_root_directory() &&
           (path.empty() || *path.begin() != "..");
}

// True when `path`, with the symbolic links that exist resolved, lies below `root`.
bool ResolvesInside(const std::string& root, const std::string& path) {
    std::error_code error;
    const fs::path realRoot = fs::weakly_canonical(root, error);
    if (error)
        return false;
    const fs::path realPath = fs::weakly_canonical(path, error);
    if (error)
        return false;
    const fs::path relative = realPath.lexically_relative(realRoot);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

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
        RefuseEntriesOutsideRoot();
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
    WWWFileLoad::Request request = reader->Load(packetAssetsPath_);
    if (!request)
        return;
    if (request->error()) {
        TesselDebug::LogWarning("LoadConfig: no " + std::string(kConfigFile.substr(1)) + " at " +
                                packetAssetsPath_ +
                                " (a game without bundles needs none; bundle loads will fail)");
        return;
    }
    config_ = JsonHelper::ToObject<ResVersion>(request->data(), true);
    if (!config_)
        TesselDebug::LogError("LoadConfig: cannot read " + packetAssetsPath_ +
                              " (not a gzip stream of the JSON configuration)");
    RefuseEntriesOutsideRoot();
}

void ResConfigManager::RefuseEntriesOutsideRoot() {
    if (!config_)
        return;
    for (auto entry = config_->bundles.begin(); entry != config_->bundles.end();) {
        if (StaysInside(entry->second.abName)) {
            ++entry;
            continue;
        }
        TesselDebug::LogError("resconfig.jz: bundle \"" + entry->first + "\" refused: abName \"" +
                              entry->second.abName + "\" leaves its directory");
        entry = config_->bundles.erase(entry);
    }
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
    std::string path = root + "/" + info.abName;
    if (StaysInside(info.abName) && ResolvesInside(root, path))
        return path;
    TesselDebug::LogError("resconfig.jz: abName \"" + info.abName + "\" leads out of " + root +
                          "; refused");
    return {};
}

}  // namespace Tessel
