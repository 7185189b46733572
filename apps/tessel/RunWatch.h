#pragma once
// Live reload for tessel run --watch SRC_DIR: watches the game's Lua sources with
// inotify (read without waiting, once per frame; no thread) and, when scripts changed,
// patches the running package with them: every changed file is compiled first and a
// syntax error refuses the whole change (logged with its location; the old code keeps
// running). An accepted change is made into a patch from the running package to the new
// sources, merged into the running loader; the changed modules leave package.loaded, those
// that had been loaded are required again, and the global OnScriptReload(names) is called
// with their module names when the game defines it.

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace script {
class LuaState;
}
namespace Tessel {
class LuaScript;
}

namespace tessel_tool {

// Applies the changed scripts (package names, read from sourceDir; a missing file is a
// deletion) to the running package and state as described above, or refuses them all;
// true when applied.
bool ReloadScripts(script::LuaState& state, Tessel::LuaScript& running,
                   const std::filesystem::path& sourceDir, const std::set<std::string>& changed);

class RunWatch {
  public:
    // Starts watching sourceDir and every directory below it; throws when it cannot.
    explicit RunWatch(std::filesystem::path sourceDir);
    ~RunWatch();
    RunWatch(const RunWatch&) = delete;
    RunWatch& operator=(const RunWatch&) = delete;

    // Reads the changes since the last call and applies them once the script host runs
    // (until then they wait).
    void Poll();

  private:
    void WatchTree(const std::filesystem::path& dir);
    void ReadEvents();

    std::filesystem::path root_;
    int fd_ = -1;
    std::map<int, std::filesystem::path> dirs_;  // watch descriptor -> directory below root
    std::set<std::string> changed_;              // package names ("game/Hero.lua")
};

}  // namespace tessel_tool
