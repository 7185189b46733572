#pragma once
// A debugger that editors attach to over the Debug Adapter Protocol. The connection
// lives on the server's thread (see DapServer); everything that touches the Lua state
// runs on the main thread: between frames in Poll(), and inside the state's debug hook
// or the script error observer, where a stop waits for the client's requests until it
// continues. While a client is attached the state runs without the JIT (compiled
// traces check no hook, so neither a breakpoint nor a pause would reach them) and with a
// count hook that polls for a pause request; line events are hooked only while a
// breakpoint, a step or a pause is armed. A disconnect drops every breakpoint and
// resumes the game; the JIT comes back when the client is gone.

#include <lua.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/Log.h"
#include "platform/script/debug/Breakpoints.h"
#include "platform/script/debug/DapServer.h"
#include "platform/script/debug/DebugValues.h"
#include "platform/script/debug/SourceMap.h"

namespace script::debug {

// What the debugger needs of the run it debugs (all called on the main thread).
struct DebugTarget {
    std::function<lua_State*()> state;  // the live state's main thread, nullptr when none
    std::function<std::vector<std::string>()> scriptNames;  // the package's scripts
    std::function<std::optional<std::string>(const std::string&)> readScript;
    std::function<void()> quit;  // ends the run cleanly after the frame
    std::string sourceDir;       // where script names are files ("" none)
    bool jitAllowed = true;      // whether to turn the JIT back on at detach
};

class Debugger {
  public:
    // Instructions between two checks for a pause request while a client is attached.
    static constexpr int kPauseCheckInstructions = 1000;

    // Starts listening (throws std::runtime_error when the port cannot be bound).
    Debugger(int port, DebugTarget target);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    int port() const { return server_.port(); }
    // Between frames: answers the requests that arrived and follows a new state (a state
    // that starts is followed at once, through the state's start observer).
    void Poll();
    // Answers requests until a client has sent configurationDone.
    void WaitForConfiguration();
    // The run ended: tells the client (terminated, exited) and lets it go.
    void End(int exitCode);

  private:
    enum class StepMode { None, Into, Over, Out };
    struct Step {
        StepMode mode = StepMode::None;
        lua_State* L = nullptr;  // compared only, never used
        int depth = 0;
        std::string reason = "step";
    };

    static void Hook(lua_State* L, lua_Debug* ar);
    static void OnStateStart(lua_State* L);
    static void OnScriptError(lua_State* L, const char* message);
    static int OnCaughtError(lua_State* L);
    void OnLine(lua_State* L, lua_Debug* ar);
    void OnBreakpoint(lua_State* L, LineBreakpoint& breakpoint, const std::string& script);
    void OnError(lua_State* L, const char* message, bool caught);

    void Handle(const DapServer::Incoming& incoming);
    void HandleRequest(const nlohmann::json& request);
    nlohmann::json Answer(const std::string& command, const nlohmann::json& arguments);
    void SendEvent(const std::string& event, nlohmann::json body = nlohmann::json::object());
    void Output(const std::string& category, const std::string& text);

    void Follow(lua_State* L);
    void Attach();
    void Detach();
    void UpdateHook();
    void UpdateCaughtErrors();
    bool armed() const;

    void Stop(lua_State* L, const std::string& reason, const std::string& description);
    void Resume(StepMode mode, const std::string& threadArgument);

    int ThreadId(lua_State* L);
    lua_State* ThreadById(int id);
    void ScanThreads();
    std::string ThreadName(int id, lua_State* co);

    nlohmann::json Initialize();
    // Places the breakpoints of one source; `ids` keeps those of an earlier placement.
    nlohmann::json SetBreakpoints(const nlohmann::json& arguments,
                                  const std::vector<int>& ids = {});
    // Places every source's breakpoints again (the package may have changed) and tells the
    // client about each that moved or became verified.
    void ReplaceBreakpoints();
    // Places again the breakpoints of scripts whose text changed (a live reload).
    void CheckReloads();
    nlohmann::json SetFunctionBreakpoints(const nlohmann::json& arguments);
    nlohmann::json SetExceptionBreakpoints(const nlohmann::json& arguments);
    nlohmann::json Threads();
    nlohmann::json StackTrace(const nlohmann::json& arguments);
    nlohmann::json Scopes(const nlohmann::json& arguments);
    nlohmann::json Evaluate(const nlohmann::json& arguments);
    nlohmann::json SetVariable(const nlohmann::json& arguments);
    nlohmann::json Source(const nlohmann::json& arguments);
    nlohmann::json LoadedSources();
    FrameRef FrameById(int id) const;
    DebugValues& Values();
    std::string Interpolate(FrameRef frame, const std::string& message);

    DapServer server_;
    DebugTarget target_;
    SourceMap sources_;
    Breakpoints breakpoints_;
    engine::Log::Handler logHandler_;

    lua_State* L_ = nullptr;        // the state followed (checked against target_.state())
    lua_State* scratch_ = nullptr;  // compiles scripts to find their lines with code
    bool connected_ = false;
    bool attached_ = false;
    bool configured_ = false;
    bool inHook_ = false;
    bool stopped_ = false;
    bool resume_ = false;
    bool raiseTerminate_ = false;
    bool pauseAtNextLine_ = false;
    bool stopOnUncaught_ = false;
    bool stopOnCaught_ = false;
    bool caughtWrapped_ = false;
    Step step_;
    lua_State* stoppedL_ = nullptr;
    int stoppedThread_ = 0;
    std::vector<FrameRef> frames_;
    std::unique_ptr<DebugValues> values_;
    int threadTableRef_ = LUA_NOREF;  // weak: coroutine -> id and id -> coroutine
    int nextThreadId_ = 2;
    std::set<int> liveThreads_;
    int functionBreaksRef_ = LUA_NOREF;  // function -> breakpoint id
    struct SourceRequest {
        nlohmann::json arguments;
        std::vector<int> ids;
        std::size_t textHash = 0;  // of the script's text when placed (0: no script)
    };
    std::map<std::string, SourceRequest> sourceRequests_;  // by the source's path or name
    long polls_ = 0;
};

}  // namespace script::debug
