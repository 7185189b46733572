#include "apps/tessel/RunWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/LuaManager.h"
#include "core/TesselDebug.h"
#include "platform/script/Errors.h"
#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"
#include "scripts/LuaScript.h"
#include "scripts/LuaScriptLoad.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;
constexpr std::uint32_t kDirEvents = kFileEvents | IN_CREATE | IN_ONLYDIR;

bool IsScript(const fs::path& name) {
    return name.extension() == ".lua";
}

// "game/Hero.lua" -> "game.Hero", the name require was given.
std::string ModuleName(const std::string& packageName) {
    std::string module = packageName.substr(0, packageName.size() - 4);
    for (char& c : module)
        if (c == '/')
            c = '.';
    return module;
}

std::optional<std::string> ReadSource(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

Tessel::LuaScript::Bytes ToBytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// package.loaded of the running state, on top of the stack.
void PushLoaded(lua_State* L) {
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_remove(L, -2);
}

// The modules' entries of package.loaded, dropped from it and kept (in a registry table)
// so that a module whose new version raises can get its previous one back.
class UnloadedModules {
  public:
    UnloadedModules(lua_State* L, const std::vector<std::string>& modules) : L_(L) {
        lua_newtable(L);
        PushLoaded(L);
        for (const std::string& module : modules) {
            lua_getfield(L, -1, module.c_str());
            if (!lua_isnil(L, -1))
                loaded_.push_back(module);
            lua_setfield(L, -3, module.c_str());
            lua_pushnil(L);
            lua_setfield(L, -2, module.c_str());
        }
        lua_pop(L, 1);
        previous_ = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~UnloadedModules() { luaL_unref(L_, LUA_REGISTRYINDEX, previous_); }
    UnloadedModules(const UnloadedModules&) = delete;
    UnloadedModules& operator=(const UnloadedModules&) = delete;

    // Those that had been loaded.
    const std::vector<std::string>& loaded() const { return loaded_; }

    void Restore(const std::string& module) const {
        PushLoaded(L_);
        lua_rawgeti(L_, LUA_REGISTRYINDEX, previous_);
        lua_getfield(L_, -1, module.c_str());
        lua_setfield(L_, -3, module.c_str());
        lua_pop(L_, 2);
    }

  private:
    lua_State* L_;
    std::vector<std::string> loaded_;
    int previous_ = LUA_NOREF;
};

std::string ErrorText(const std::exception& error) {
    if (const auto* lua = dynamic_cast<const script::LuaException*>(&error))
        return lua->message();
    return error.what();
}

// Puts the running text of the refused scripts back into the package (one more patch).
void RevertScripts(Tessel::LuaScript& running, const Tessel::LuaScript& before,
                   const Tessel::LuaScript& after, const std::vector<std::string>& names) {
    Tessel::LuaScript revertFrom(running.key());
    Tessel::LuaScript revertTo(running.key());
    for (const std::string& name : names) {
        if (std::optional<Tessel::LuaScript::Bytes> text = after.Load(name))
            revertFrom.AddScript(name, *text);
        if (std::optional<Tessel::LuaScript::Bytes> text = before.Load(name))
            revertTo.AddScript(name, *text);
    }
    Tessel::LuaScript patch = Tessel::LuaScript::MakePatch(revertFrom, revertTo);
    patch.SetScriptVersion(running.scriptVersion() + 1);
    running.MergePatch(patch);
}

}  // namespace

RunWatch::RunWatch(fs::path sourceDir) : root_(std::move(sourceDir)) {
    if (!fs::is_directory(root_))
        throw std::runtime_error("--watch: " + root_.string() + " is not a directory");
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error(std::string("--watch: cannot watch files: ") +
                                 std::strerror(errno));
    WatchTree(root_);
}

RunWatch::~RunWatch() {
    close(fd_);
}

void RunWatch::WatchTree(const fs::path& dir) {
    const int wd = inotify_add_watch(fd_, dir.c_str(), kDirEvents);
    if (wd < 0) {
        TesselDebug::LogWarning("--watch: cannot watch " + dir.string() + ": " +
                                std::strerror(errno));
        return;
    }
    dirs_[wd] = dir.lexically_relative(root_);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        if (entry.is_directory())
            WatchTree(entry.path());
}

void RunWatch::ReadEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t length = read(fd_, buffer, sizeof buffer);
        if (length <= 0)
            return;  // EAGAIN: nothing more for now
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const auto dir = dirs_.find(event->wd);
            if (event->len == 0 || dir == dirs_.end())
                continue;
            const fs::path relative = (dir->second / event->name).lexically_normal();
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    // Files written before the watch existed count as changed too.
                    WatchTree(root_ / relative);
                    std::error_code error;
                    for (const auto& entry :
                         fs::recursive_directory_iterator(root_ / relative, error))
                        if (entry.is_regular_file() && IsScript(entry.path()))
                            changed_.insert(
                                entry.path().lexically_relative(root_).generic_string());
                }
                continue;
            }
            if (IsScript(relative) && (event->mask & kFileEvents))
                changed_.insert(relative.generic_string());
        }
    }
}

void RunWatch::Poll() {
    ReadEvents();
    if (changed_.empty())
        return;
    Tessel::LuaManager* host = Tessel::LuaManager::Instance();
    if (host == nullptr || host->lua() == nullptr || host->loop() == nullptr)
        return;
    auto loader = std::dynamic_pointer_cast<Tessel::LuaScriptLoad>(script::FileLoader::Current());
    if (!loader)
        return;
    ReloadScripts(*host->lua(), loader->GetLuaScript(), root_, changed_);
    changed_.clear();
}

bool ReloadScripts(script::LuaState& state, Tessel::LuaScript& running, const fs::path& sourceDir,
                   const std::set<std::string>& changed) {
    lua_State* L = state.L();
    // The running and the new text of each changed script; a deleted one has no new text.
    Tessel::LuaScript before(running.key());
    Tessel::LuaScript after(running.key());
    std::vector<std::string> errors;
    for (const std::string& name : changed) {
        if (std::optional<Tessel::LuaScript::Bytes> old = running.Load(name))
            before.AddScript(name, *old);
        const std::optional<std::string> source = ReadSource(sourceDir / name);
        if (!source)
            continue;
        const std::string chunkName = "@" + name;
        if (luaL_loadbuffer(L, source->data(), source->size(), chunkName.c_str()) != 0)
            errors.push_back(lua_tostring(L, -1));
        lua_pop(L, 1);
        after.AddScript(name, ToBytes(*source));
    }
    if (!errors.empty()) {
        for (const std::string& error : errors)
            TesselDebug::LogError("reload refused: " + error);
        return false;
    }
    after.SetScriptVersion(running.scriptVersion() + 1);
    running.MergePatch(Tessel::LuaScript::MakePatch(before, after));

    std::vector<std::string> modules;
    std::map<std::string, std::string> scriptOf;
    for (const std::string& name : changed) {
        modules.push_back(ModuleName(name));
        scriptOf[modules.back()] = name;
    }
    // A module whose new top level raises keeps its previous version, in package.loaded
    // and in the package.
    std::vector<std::string> refused;
    const UnloadedModules unloaded(L, modules);
    for (const std::string& module : unloaded.loaded()) {
        try {
            state.GetFunction("require").Call(module);
        } catch (const std::exception& error) {
            unloaded.Restore(module);
            refused.push_back(scriptOf[module]);
            TesselDebug::LogError("reload refused: " + ErrorText(error));
        }
    }
    if (!refused.empty()) {
        RevertScripts(running, before, after, refused);
        std::erase_if(modules, [&](const std::string& module) {
            return std::find(refused.begin(), refused.end(), scriptOf[module]) != refused.end();
        });
        if (modules.empty())
            return false;
    }
    TesselDebug::Log("reloaded " + std::to_string(modules.size()) + " scripts");
    if (script::LuaFunction hook = state.GetFunction("OnScriptReload", false); !hook.empty()) {
        script::LuaTable names = script::LuaTable::Create(L);
        for (std::size_t i = 0; i < modules.size(); ++i)
            names.Set(static_cast<int>(i + 1), modules[i]);
        try {
            hook.Call(names);
        } catch (const std::exception& error) {
            TesselDebug::LogException(error);
        }
    }
    return true;
}

}  // namespace tessel_tool
