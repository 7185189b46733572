#pragma once
// The script host: creates the Lua state, opens the native modules, binds the
// framework's classes, runs "GameLaunch.lua", calls its "GameStart" and then attaches
// the beat driver that calls the scripts every frame. It keeps the state until a script
// closes it; after Close the host is inert. Main thread only.

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/SingletonComponent.h"
#include "platform/engine/Object.h"
#include "platform/script/BeatDriver.h"
#include "platform/script/FileLoader.h"
#include "platform/script/LuaState.h"

namespace Tessel {

class LuaManager : public SingletonComponent<LuaManager> {
  public:
    static constexpr const char* kTypeName = "Tessel.LuaManager";
    static constexpr const char* kEntryScript = "GameLaunch.lua";
    static constexpr const char* kEntryFunction = "GameStart";

    // The runtime's current file loader, installing its default one when none is.
    virtual std::shared_ptr<script::FileLoader> InitLoader();
    // Starts the runtime, then StartMain, then StartLooper.
    void InitStart();
    // Runs the entry script and calls its entry function. A missing file or function,
    // or an error inside either, throws (nothing after it runs).
    void StartMain();
    // Attaches the beat driver to this object and hands it the state.
    void StartLooper();

    // The native modules, in the host's order; each step leaves what it opened on the
    // stack (the start sequence then sets the top to 0).
    virtual void OpenLibs();
    virtual void OpenCJson();
    virtual void OpenLuaSocket();
    // The loader of "socket.core" for `require`.
    static int LuaOpen_Socket_Core(lua_State* L);

    // Runs a script file from the file loader.
    void DoFile(const std::string& filename);
    // Calls the global function `funcName` with `args` and returns all its results;
    // nothing (and no call) when there is no such function.
    std::optional<std::vector<script::LuaValue>> CallFunction(
        const std::string& funcName, const std::vector<script::LuaValue>& args = {});
    // One full garbage-collection cycle.
    void LuaGC();
    // Calls the game's quit handlers (Engine.Application.AddQuitHandler), stops the beat
    // driver, then disposes the state. A second call does nothing.
    void Close();
    // Close for a caller inside the state (a script): the beats stop now and the state
    // is disposed at the end of the frame, once no script is running on it.
    void CloseFromScript();
    // Closes the state and starts the host again with the current file loader, as a new
    // host would. Only while no script runs on the state (the end of a frame).
    void Relaunch();

    // The global `arg` of every state a host starts from now on, as a standalone
    // interpreter gives it: arg[0] the game, arg[1..n] the arguments after it.
    static void SetScriptArguments(std::string game, std::vector<std::string> arguments);

    script::LuaState* lua() const { return lua_.get(); }
    script::BeatDriver* loop() const { return loop_.get(); }

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    // The host start sequence.
    void Start() override;
    void OnDestroy() override;

  private:
    void SetArgGlobal();
    void RunQuitHandlers();
    void StopLooper();
    engine::Routine CloseAtEndOfFrame();

    std::unique_ptr<script::LuaState> lua_;
    engine::Weak<script::BeatDriver> loop_;
    bool closing_ = false;
};

}  // namespace Tessel
