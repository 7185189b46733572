#pragma once
// One LuaJIT state: the JIT on, Lua's standard libraries and the runtime's base
// libraries open, and the process-wide FileLoader as the source of every script file
// (`require "a.b"` asks for "a/b.lua"; dofile and loadfile read through it too).
// Everything here runs on the thread that created the state, except that handles may
// be released anywhere (see LuaRef.h).

#include <lua.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/FileLoader.h"
#include "platform/script/LuaRef.h"

namespace script {

namespace detail {
class ClassRegistry;
}

struct LuaStateOptions {
    // Where the default loader looks when no FileLoader is installed (empty: the
    // FileLoader's default search directories).
    std::vector<std::string> searchDirs;
};

class LuaState {
  public:
    explicit LuaState(LuaStateOptions options = {});
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // The state owning L (also for coroutines of the state); nullptr if none.
    static LuaState* From(lua_State* L);

    lua_State* L() const { return L_; }
    bool disposed() const { return L_ == nullptr; }

    // Runtime options. The debugger option is always off; the socket option is on.
    bool debuggerOption() const { return false; }
    bool socketOption() const { return socketOption_; }
    void SetSocketOption(bool on) { socketOption_ = on; }

    // --- stack-level operations the host uses while opening native modules ---
    // They address the stack as the host sees it: above the call handler kept in the
    // first slot of the main stack (see StateCore::HandlerResident), so an empty stack
    // has top 0 and index 1 is the first value the host pushed.
    // Calls a native module's open function; what it returns stays on the stack.
    void OpenModule(lua_CFunction open);
    // Pushes registry[name] (e.g. "_LOADED", the loaded-modules table).
    void GetRegistryField(const char* name);
    // Pops the top value into field `name` of the table at `index`.
    void SetField(int index, const char* name);
    int GetTop() const { return lua_gettop(L_) - reservedSlots(); }
    void SetTop(int top) { lua_settop(L_, top >= 0 ? top + reservedSlots() : top); }
    // Between Begin and End, RegisterPreload(name, f) makes `require(name)` call f.
    void BeginPreload();
    void RegisterPreload(const char* moduleName, lua_CFunction open);
    void EndPreload();

    // --- running scripts ---
    // Runs the base scripts (BaseScriptNames(), in order) obtained from the loader.
    // Throws LuaException when one is missing or fails.
    void Start();
    bool started() const { return started_; }
    // Runs a script file from the loader; a missing file throws LuaException with
    // "cannot open {name}: No such file or directory".
    void DoFile(const std::string& name);
    // Runs a chunk of source text; `chunkName` appears in messages.
    void DoString(const std::string& source, const std::string& chunkName = "=chunk");
    // The bytes of a script file from the installed loader (or the state's default).
    std::optional<std::string> ReadScript(const std::string& name) const;

    // The global function `name` ("a.b.c" walks tables); empty when it is not a function.
    // A miss is logged as an error when `logMiss` is set.
    LuaFunction GetFunction(const std::string& name, bool logMiss = true) const;
    // The global table `name` ("a.b" walks tables); empty when it is not a table.
    LuaTable GetTable(const std::string& name) const;
    // A global value (nil when absent).
    LuaValue GetGlobal(const std::string& name) const;
    // Calls the global function with values known only at run time; all results are
    // returned. A miss throws LuaException.
    std::vector<LuaValue> CallFunction(const std::string& name,
                                       const std::vector<LuaValue>& args = {}) const;

    // lua_gc(option, data), e.g. GC(LUA_GCCOLLECT, 0).
    int GC(int option, int data);
    // Frees handles released on other threads. The beat driver calls it every frame.
    int Collect();
    // Registry references held by live handles of this state (for leak checks).
    int liveReferences() const;

    // Closes the state: every handle becomes empty, later calls are refused.
    void Dispose();

    // Whether states created from now on compile with the JIT (on by default). Off, every
    // instruction is interpreted, so RequestInterrupt reaches every loop.
    static void SetJitEnabled(bool enabled);
    // Makes the code running in every live state stop at its next interpreted instruction
    // with the error "interrupted" (the hook clears itself as it fires). Code the JIT has
    // compiled checks no hook and runs on. Safe to call from a signal handler.
    static void RequestInterrupt();
    // Removes a requested interrupt that has not fired yet.
    static void CancelInterrupt();

    // Called on the main thread as a state starts, before its base scripts run: a debugger
    // hooks the state before any script runs. One observer per process; nullptr removes it.
    using StartObserver = void (*)(lua_State* L);
    static void SetStartObserver(StartObserver observer);

    detail::ClassRegistry& classes() { return *classes_; }
    const std::shared_ptr<detail::StateCore>& core() const { return core_; }

  private:
    int reservedSlots() const { return detail::StateCore::HandlerResident(L_) ? 1 : 0; }
    int HostIndex(int index) const { return index > 0 ? index + reservedSlots() : index; }
    void InstallLoaders();
    void RegisterLive();
    void UnregisterLive();
    static int Searcher(lua_State* L);
    static int DoFileFunction(lua_State* L);
    static int LoadFileFunction(lua_State* L);
    // Loads a script from the loader as a function on the stack; false when missing.
    bool LoadScript(lua_State* L, const std::string& name) const;

    lua_State* L_ = nullptr;
    std::shared_ptr<detail::StateCore> core_;
    std::unique_ptr<detail::ClassRegistry> classes_;
    std::shared_ptr<FileLoader> defaultLoader_;
    bool socketOption_ = true;
    bool started_ = false;
    int preloadTop_ = -1;
};

// The base scripts every state runs at Start, in order; the packer adds these files
// (from the runtime/ directory of the repository) to every script package.
const std::vector<std::string>& BaseScriptNames();

}  // namespace script
