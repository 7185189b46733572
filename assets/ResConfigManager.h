#pragma once
// Finds and reads the resource configuration "resconfig.jz" (a gzip stream of JSON) once
// at start-up and answers which bundles exist and where their files lie. The copy in the
// persistent data directory takes precedence over the packaged one. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "assets/ResInfo.h"
#include "assets/ResVersion.h"

namespace Tessel {

class ResConfigManager {
  public:
    static constexpr std::string_view kResRoot = "/gameres";
    static constexpr std::string_view kConfigFile = "/resconfig.jz";

    // The process-wide instance, built from the engine's data directories on first use.
    static ResConfigManager& Instance();

    // Computes the roots and file paths from the engine's two data directories as they
    // are now. Callers other than Instance() are tests that want a fresh manager.
    ResConfigManager();

    // Reads the persistent copy when it exists, otherwise the packaged copy through the
    // packaged-file reader. A copy that fails to read leaves no configuration; a missing
    // packaged copy is only a warning (a game without bundles needs none). Entries whose
    // abName leaves its root (absolute, or through "..") are refused and left out.
    void LoadConfig();

    // The entry of the lookup name, or nullptr; logs "没有加载：resconfig.jz" when no
    // configuration is loaded.
    const ResInfo* GetResInfo(std::string_view pAbName) const;

    // The bundle file's full path: the packaged or persistent root, "/", its abName.
    // Empty (and logged) when the path leads out of the root, through "..", as an
    // absolute path or through a symbolic link: the load then fails like a missing file.
    static std::string GetABFilePath(const ResInfo& info);

    const std::string& packetAssetsPath() const { return packetAssetsPath_; }
    const std::string& sdCardDataPath() const { return sdCardDataPath_; }
    const std::string& packetAssetsRoot() const { return packetAssetsRoot_; }
    const std::string& sdCardDataRoot() const { return sdCardDataRoot_; }
    const std::optional<ResVersion>& config() const { return config_; }

  private:
    void LoadPackagedConfig();
    void RefuseEntriesOutsideRoot();

    std::string packetAssetsPath_;
    std::string sdCardDataPath_;
    std::string packetAssetsRoot_;
    std::string sdCardDataRoot_;
    std::optional<ResVersion> config_;
};

}  // namespace Tessel
