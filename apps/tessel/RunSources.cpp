#include "apps/tessel/RunSources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"
#include "assets/ResConfigManager.h"
#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "core/MD5Helper.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;

constexpr const char kEntryScript[] = "GameLaunch.lua";
constexpr const char kManifest[] = "bundles.json";
constexpr const char kStampFile[] = "sources.stamp";

// Nanoseconds of the file's last change; 0 when it cannot be read.
long long ModifiedAt(const fs::path& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return 0;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1'000'000'000LL + info.st_mtim.tv_nsec;
}

// One line per file below sourceDir (path, size, time of change) and one for the tessel
// binary, whose runtime scripts go into the package: any change makes another stamp.
// A cache inside the source directory is left out: it changes with every build. Only
// files that `counted` takes are stamped.
std::string SourceStamp(const fs::path& sourceDir, const fs::path& cacheDir,
                        bool (*counted)(const fs::path&)) {
    std::vector<std::string> lines;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(sourceDir, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code notThere;  // a cache not made yet is no directory of the sources
        if (it->is_directory() && fs::equivalent(it->path(), cacheDir, notThere)) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !counted(it->path()))
            continue;
        lines.push_back(it->path().lexically_relative(sourceDir).generic_string() + " " +
                        std::to_string(it->file_size()) + " " +
                        std::to_string(ModifiedAt(it->path())));
    }
    std::sort(lines.begin(), lines.end());
    lines.push_back("tessel " + std::to_string(ModifiedAt("/proc/self/exe")));
    std::string stamp;
    for (const std::string& line : lines)
        stamp += line + "\n";
    return stamp;
}

std::string ReadStamp(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What `tessel pack` and `tessel bundle build` print on success is not the game's: it
// is dropped; their errors still reach stderr or come back as exceptions.
class QuietStdout {
  public:
    QuietStdout() : previous_(std::cout.rdbuf(dropped_.rdbuf())) {}
    ~QuietStdout() { std::cout.rdbuf(previous_); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    std::stringstream dropped_;
    std::streambuf* previous_;
};

bool IsAssetSource(const fs::path& file) {
    return file.extension() != ".lua";
}

// The bundles (and their configuration) of sourceDir, built into gameDir.
void BuildGameBundles(const fs::path& sourceDir, const fs::path& gameDir) {
    const QuietStdout quiet;
    if (fs::is_regular_file(sourceDir / kManifest))
        BuildBundles(sourceDir.string(), (gameDir / "gameres").string());
    else  // no bundles: an empty configuration says so, where a missing one is a fault
        Tessel::FileHelper::WriteJsonObj((gameDir / "gameres" / "resconfig.jz").string(),
                                         Tessel::ResVersion{}, true, false);
}

}  // namespace

bool IsSourceDir(const fs::path& dir) {
    return fs::is_regular_file(dir / kEntryScript) &&
           !fs::is_regular_file(dir / "gameres" / "script");
}

fs::path DefaultSourceCache(const fs::path& sourceDir) {
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg != nullptr && *xdg != '\0')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        base = fs::path(home) / ".cache";
    else
        throw std::runtime_error(
            "no cache directory for the built sources: set --cache, "
            "XDG_CACHE_HOME or HOME");
    const std::string hash = Tessel::MD5Helper::HashString(sourceDir.string()).substr(0, 8);
    return base / "tessel" / (sourceDir.filename().string() + "-" + hash);
}

fs::path BuildSourceGame(const fs::path& sourceDir, const fs::path& cacheDir,
                         const std::string& key) {
    const fs::path game = cacheDir / "game";
    const fs::path stampPath = cacheDir / kStampFile;
    const Tessel::LuaScript::Bytes keyBytes = ResolveKey(key);
    const std::string stamp =
        SourceStamp(sourceDir, cacheDir, [](const fs::path&) { return true; }) + "key " +
        Tessel::MD5Helper::HashString(std::string(keyBytes.begin(), keyBytes.end())) + "\n";
    if (fs::is_regular_file(game / "gameres" / "script") && ReadStamp(stampPath) == stamp)
        return game;
    std::error_code error;
    fs::remove(stampPath, error);
    fs::remove_all(game, error);
    fs::create_directories(game / "gameres", error);
    if (!fs::is_directory(game / "gameres"))
        throw std::runtime_error("cannot create the source build directory " + game.string());
    {
        const QuietStdout quiet;
        PackScripts(sourceDir.string(), (game / "gameres" / "script").string(), key);
    }
    BuildGameBundles(sourceDir, game);
    std::ofstream(stampPath) << stamp;
    std::cout << "tessel: built " << sourceDir.string() << " into " << game.string() << std::endl;
    return game;
}

SourceAssetWatch::SourceAssetWatch(fs::path sourceDir, fs::path gameDir)
    : sourceDir_(std::move(sourceDir)),
      gameDir_(std::move(gameDir)),
      stamp_(SourceStamp(sourceDir_, gameDir_.parent_path(), IsAssetSource)) {}

void SourceAssetWatch::Poll(long frame) {
    if (frame % kFramesBetweenLooks != 0)
        return;
    std::string stamp = SourceStamp(sourceDir_, gameDir_.parent_path(), IsAssetSource);
    if (stamp == stamp_)
        return;
    stamp_ = std::move(stamp);
    try {
        BuildGameBundles(sourceDir_, gameDir_);
    } catch (const std::exception& error) {
        engine::Log::Error(std::string("bundles not rebuilt: ") + error.what());
        return;
    }
    Tessel::ResConfigManager::Instance().LoadConfig();
    const int swapped = SwapChangedAssets();
    engine::Log::Info("rebuilt the bundles: " + std::to_string(swapped) +
                      " loaded textures, sprites and clips swapped in place; other loaded "
                      "assets keep theirs until their bundle is unloaded");
}

int SwapChangedAssets() {
    int swapped = 0;
    for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles())
        for (engine::Asset* asset : bundle->ReloadFile()) {
            if (const auto* clip = dynamic_cast<const engine::AudioClip*>(asset))
                engine::AudioSource::RestartSourcesOf(*clip);
            ++swapped;
        }
    return swapped;
}

}  // namespace tessel_tool
