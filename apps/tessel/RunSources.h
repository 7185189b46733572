#pragma once
// tessel run SRC_DIR: a directory of Lua sources with "GameLaunch.lua" at its top (and,
// optionally, "bundles.json" with the asset sources it lists) is packed and its bundles
// built into a game directory in a cache, which the run then boots. The cache is rebuilt
// only when a file below SRC_DIR, or the tessel binary, changed since the last build.

#include <filesystem>
#include <string>

namespace tessel_tool {

// True for a directory with "GameLaunch.lua" and no packaged "gameres/script".
bool IsSourceDir(const std::filesystem::path& dir);

// $XDG_CACHE_HOME/tessel/<name>-<hash>, or ~/.cache/tessel/<...>, for the source
// directory at this absolute path.
std::filesystem::path DefaultSourceCache(const std::filesystem::path& sourceDir);

// Packs and bundles sourceDir into cacheDir when its sources changed and returns the
// game directory to run (`key`: the --key option, as tessel pack takes it); a build that fails
// throws with its cause and leaves no stamp, so the next run builds again.
std::filesystem::path BuildSourceGame(const std::filesystem::path& sourceDir,
                                      const std::filesystem::path& cacheDir,
                                      const std::string& key);

// While a source run is watched, its asset sources (every file below SRC_DIR but the
// scripts, which the script watch reloads) are looked at every kFramesBetweenLooks frames.
// When they changed, the bundles are built again into the game directory (each file
// replaced whole, so a load never reads half of one) and the resource configuration is
// read again: bundles loaded from then on have the changed assets, and in the bundles
// already loaded the changed textures, sprites and audio clips are swapped in place
// (SwapChangedAssets); their other assets keep theirs until they are unloaded. A build
// that fails is logged and changes nothing.
// Reads every loaded bundle's file again and swaps its changed textures, sprites and
// clips in place (AssetBundle::ReloadFile); sources playing a swapped clip start it over.
// Returns how many assets were swapped.
int SwapChangedAssets();

class SourceAssetWatch {
  public:
    static constexpr long kFramesBetweenLooks = 30;

    SourceAssetWatch(std::filesystem::path sourceDir, std::filesystem::path gameDir);
    void Poll(long frame);

  private:
    std::filesystem::path sourceDir_;
    std::filesystem::path gameDir_;
    std::string stamp_;
};

}  // namespace tessel_tool
