#include "platform/script/LuaState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>

#include "platform/engine/Log.h"
#include "platform/engine/ScriptCaller.h"
#include "platform/script/ClassInfo.h"
#include "platform/script/ValueTypes.h"

namespace script {
namespace {

char stateKey;

std::atomic<bool> jitEnabled{true};
std::atomic<LuaState::StartObserver> startObserver{nullptr};

// The live states a signal handler may interrupt: a fixed table of atomics, as a
// handler can neither lock nor allocate. More live states than slots go uninterrupted.
constexpr std::size_t kInterruptSlots = 16;
std::array<std::atomic<lua_State*>, kInterruptSlots> liveStates{};

// tessel.log.exception(message, traceback): the base scripts' way to the engine log.
int LogException(lua_State* L) {
    std::size_t messageLength = 0;
    std::size_t tracebackLength = 0;
    const char* message = luaL_checklstring(L, 1, &messageLength);
    const char* traceback = luaL_optlstring(L, 2, "", &tracebackLength);
    engine::Log::Exception(std::string_view(message, messageLength),
                           std::string_view(traceback, tracebackLength));
    return 0;
}

// tessel.log.raised(err): a handler error the base scripts caught, seen where it was
// raised (for a debugger, see NotifyScriptError).
int ErrorRaised(lua_State* L) {
    const char* message = lua_tostring(L, 1);
    NotifyScriptError(L, message ? message : luaL_typename(L, 1));
    return 0;
}

void OpenLogModule(lua_State* L) {
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, LogException);
    lua_setfield(L, -2, "exception");
    lua_pushcfunction(L, ErrorRaised);
    lua_setfield(L, -2, "raised");
    lua_setfield(L, -2, "tessel.log");
    lua_pop(L, 1);
}

// Raises the interrupt error at the first hooked event and removes the hook again.
void InterruptHook(lua_State* L, lua_Debug*) {
    lua_sethook(L, nullptr, 0, 0);
    // Level 0 inside a hook is the function that was interrupted.
    luaL_where(L, 0);
    lua_pushliteral(L, "interrupted");
    lua_concat(L, 2);
    lua_error(L);
}

// "file:line: " of the innermost script line on the stack, or "" when no script runs.
std::string CallingScriptLine(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        if (lua_getinfo(L, "Sl", &ar) != 0 && ar.currentline > 0)
            return std::string(ar.short_src) + ":" + std::to_string(ar.currentline) + ": ";
    }
    return "";
}

enum class LoadResult { Loaded, Missing, Failed };

// "a.b" -> "a/b.lua", the file a module name stands for.
std::string ModuleFile(const char* moduleName) {
    std::string file(moduleName);
    for (char& c : file)
        if (c == '.')
            c = '/';
    return file + ".lua";
}

// Walks "a.b.c" from the globals; leaves the value (or nil) on the stack.
void PushPath(lua_State* L, const std::string& path) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = path.find('.', start);
        const std::string part = path.substr(start, dot == std::string::npos ? dot : dot - start);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);
            return;
        }
        lua_getfield(L, -1, part.c_str());
        lua_remove(L, -2);
        if (dot == std::string::npos)
            return;
        start = dot + 1;
    }
}

// The base scripts compiled once per process: every state runs the same files, and
// loading their bytecode costs a fraction of compiling the source again. The bytecode
// keeps its debug information (chunk name, lines), so messages and tracebacks read the
// same. It is used only for exactly the source it was compiled from.
class CompiledBaseScripts {
  public:
    // luaL_loadbuffer of `source` as chunk "@name", through the kept bytecode.
    int Load(lua_State* L, const std::string& name, const std::string& source) {
        std::lock_guard lock(mutex_);
        Compiled& compiled = scripts_[name];
        if (compiled.source == source && !compiled.bytecode.empty())
            return luaL_loadbuffer(L, compiled.bytecode.data(), compiled.bytecode.size(),
                                   ("@" + name).c_str());
        const int status = luaL_loadbuffer(L, source.data(), source.size(), ("@" + name).c_str());
        compiled = {};
        if (status == 0 && lua_dump(L, AppendBytecode, &compiled.bytecode) == 0)
            compiled.source = source;
        else
            compiled.bytecode.clear();
        return status;
    }

  private:
    static int AppendBytecode(lua_State*, const void* data, std::size_t size, void* out) {
        static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
        return 0;
    }

    struct Compiled {
        std::string source;
        std::string bytecode;
    };
    std::mutex mutex_;
    std::map<std::string, Compiled> scripts_;  // one per base script
};

CompiledBaseScripts compiledBaseScripts;

bool IsBaseScript(const std::string& name) {
    const std::vector<std::string>& names = BaseScriptNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const std::vector<std::string>& BaseScriptNames() {
    static const std::vector<std::string> names = {
        "runtime/Events.lua",
        "runtime/ValueTypes.lua",
        "runtime/Coroutines.lua",
    };
    return names;
}

LuaState::LuaState(LuaStateOptions options) {
    L_ = luaL_newstate();
    if (!L_)
        throw ScriptError("cannot create a Lua state");
    luaL_openlibs(L_);
    luaJIT_setmode(L_, 0,
                   LUAJIT_MODE_ENGINE | (jitEnabled.load() ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));
    core_ = std::make_shared<detail::StateCore>(L_);
    classes_ = std::make_unique<detail::ClassRegistry>();
    lua_pushlightuserdata(L_, &stateKey);
    lua_pushlightuserdata(L_, this);
    lua_rawset(L_, LUA_REGISTRYINDEX);
    engine::SetScriptCallerProvider(this, [L = L_] { return CallingScriptLine(L); });
    defaultLoader_ = std::make_shared<SearchPathLoader>(
        options.searchDirs.empty() ? FileLoader::DefaultSearchDirs() : options.searchDirs);
    InstallLoaders();
    OpenLogModule(L_);
    RegisterLive();
}

LuaState::~LuaState() {
    engine::ClearScriptCallerProvider(this);
    Dispose();
}

LuaState* LuaState::From(lua_State* L) {
    lua_pushlightuserdata(L, &stateKey);
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* state = static_cast<LuaState*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return state;
}

void LuaState::InstallLoaders() {
    // package.loaders becomes { preload, the file loader }: no file-system or C searchers,
    // and no package.loadlib.
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "loaders");
    lua_newtable(L_);
    lua_rawgeti(L_, -2, 1);
    lua_rawseti(L_, -2, 1);
    lua_pushcfunction(L_, &LuaState::Searcher);
    lua_rawseti(L_, -2, 2);
    lua_setfield(L_, -3, "loaders");
    lua_pop(L_, 1);
    lua_pushliteral(L_, "");
    lua_setfield(L_, -2, "path");
    lua_pushliteral(L_, "");
    lua_setfield(L_, -2, "cpath");
    // Native code is linked in, never loaded from a file.
    lua_pushnil(L_);
    lua_setfield(L_, -2, "loadlib");
    lua_pop(L_, 1);
    lua_pushcfunction(L_, &LuaState::DoFileFunction);
    lua_setglobal(L_, "dofile");
    lua_pushcfunction(L_, &LuaState::LoadFileFunction);
    lua_setglobal(L_, "loadfile");
}

std::optional<std::string> LuaState::ReadScript(const std::string& name) const {
    std::shared_ptr<FileLoader> loader = FileLoader::Installed();
    if (!loader)
        loader = defaultLoader_;
    return loader->ReadFile(name);
}

// Leaves the loaded chunk (Loaded) or an error message (Failed) on the stack; nothing
// when the file is missing. A loader that throws counts as Failed.
static LoadResult LoadChunk(const LuaState& state, lua_State* L, const std::string& name) {
    std::optional<std::string> bytes;
    try {
        bytes = state.ReadScript(name);
    } catch (const std::exception& error) {
        lua_pushfstring(L, "cannot read %s: %s", name.c_str(), error.what());
        return LoadResult::Failed;
    }
    if (!bytes)
        return LoadResult::Missing;
    if (IsBaseScript(name)) {
        if (compiledBaseScripts.Load(L, name, *bytes) != 0)
            return LoadResult::Failed;
        return LoadResult::Loaded;
    }
    const std::string chunkName = "@" + name;
    if (luaL_loadbuffer(L, bytes->data(), bytes->size(), chunkName.c_str()) != 0)
        return LoadResult::Failed;
    return LoadResult::Loaded;
}

bool LuaState::LoadScript(lua_State* L, const std::string& name) const {
    return LoadChunk(*this, L, name) != LoadResult::Missing;
}

int LuaState::Searcher(lua_State* L) {
    LoadResult result;
    {
        const std::string file = ModuleFile(luaL_checkstring(L, 1));
        result = LoadChunk(*From(L), L, file);
        if (result == LoadResult::Missing)
            lua_pushfstring(L, "\n\tno file '%s' in the script loader", file.c_str());
    }
    if (result == LoadResult::Failed)
        return lua_error(L);
    return 1;
}

int LuaState::DoFileFunction(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    lua_settop(L, 1);
    LoadResult result;
    { result = LoadChunk(*From(L), L, name); }
    if (result == LoadResult::Missing)
        return luaL_error(L, "cannot open %s: No such file or directory", name);
    if (result == LoadResult::Failed)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

int LuaState::LoadFileFunction(lua_State* L) {
    const char* name = luaL_checkstring(L, 1);
    LoadResult result;
    { result = LoadChunk(*From(L), L, name); }
    if (result == LoadResult::Loaded)
        return 1;
    lua_pushnil(L);
    if (result == LoadResult::Missing)
        lua_pushfstring(L, "cannot open %s: No such file or directory", name);
    else
        lua_insert(L, -2);
    return 2;
}

void LuaState::OpenModule(lua_CFunction open) {
    lua_pushcfunction(L_, open);
    lua_call(L_, 0, LUA_MULTRET);
}

void LuaState::GetRegistryField(const char* name) {
    lua_getfield(L_, LUA_REGISTRYINDEX, name);
}

void LuaState::SetField(int index, const char* name) {
    lua_setfield(L_, HostIndex(index), name);
}

void LuaState::BeginPreload() {
    preloadTop_ = lua_gettop(L_);
    lua_getglobal(L_, "package");
    lua_getfield(L_, -1, "preload");
}

void LuaState::RegisterPreload(const char* moduleName, lua_CFunction open) {
    if (preloadTop_ < 0)
        throw ScriptError("RegisterPreload outside BeginPreload/EndPreload");
    lua_pushcfunction(L_, open);
    lua_setfield(L_, -2, moduleName);
}

void LuaState::EndPreload() {
    if (preloadTop_ >= 0)
        lua_settop(L_, preloadTop_);
    preloadTop_ = -1;
}

void LuaState::SetStartObserver(StartObserver observer) {
    startObserver.store(observer);
}

void LuaState::Start() {
    if (const StartObserver observer = startObserver.load())
        observer(L_);
    for (const std::string& name : BaseScriptNames())
        DoFile(name);
    detail::CacheValueMetatables(L_);
    started_ = true;
}

void LuaState::DoFile(const std::string& name) {
    detail::StackGuard guard(L_);
    const int handler = detail::PushErrorHandler(L_);
    switch (LoadChunk(*this, L_, name)) {
        case LoadResult::Missing:
            throw LuaException("cannot open " + name + ": No such file or directory", {});
        case LoadResult::Failed: {
            std::string message = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "load failed";
            throw LuaException(std::move(message), {});
        }
        case LoadResult::Loaded:
            break;
    }
    detail::ProtectedCall(L_, 0, 0, handler);
}

void LuaState::DoString(const std::string& source, const std::string& chunkName) {
    detail::StackGuard guard(L_);
    const int handler = detail::PushErrorHandler(L_);
    if (luaL_loadbuffer(L_, source.data(), source.size(), chunkName.c_str()) != 0)
        throw LuaException(lua_tostring(L_, -1), {});
    detail::ProtectedCall(L_, 0, 0, handler);
}

LuaFunction LuaState::GetFunction(const std::string& name, bool logMiss) const {
    detail::StackGuard guard(L_);
    PushPath(L_, name);
    LuaFunction function(L_, -1);
    if (function.empty() && logMiss)
        engine::Log::Error("Lua function " + name + " does not exist");
    return function;
}

LuaTable LuaState::GetTable(const std::string& name) const {
    detail::StackGuard guard(L_);
    PushPath(L_, name);
    return LuaTable(L_, -1);
}

LuaValue LuaState::GetGlobal(const std::string& name) const {
    detail::StackGuard guard(L_);
    PushPath(L_, name);
    return LuaValue::FromStack(L_, -1);
}

std::vector<LuaValue> LuaState::CallFunction(const std::string& name,
                                             const std::vector<LuaValue>& args) const {
    const LuaFunction function = GetFunction(name, true);
    if (function.empty())
        throw LuaException("attempt to call a missing function " + name, {});
    detail::StackGuard guard(L_);
    const int handler = detail::PushErrorHandler(L_);
    function.Push(L_);
    for (const LuaValue& arg : args)
        arg.Push(L_);
    detail::ProtectedCall(L_, static_cast<int>(args.size()), LUA_MULTRET, handler);
    std::vector<LuaValue> results;
    for (int index = handler + 1; index <= lua_gettop(L_); ++index)
        results.push_back(LuaValue::FromStack(L_, index));
    return results;
}

int LuaState::GC(int option, int data) {
    return lua_gc(L_, option, data);
}

int LuaState::Collect() {
    return core_->Collect();
}

int LuaState::liveReferences() const {
    return core_->liveReferences();
}

void LuaState::Dispose() {
    if (!L_)
        return;
    UnregisterLive();
    core_->Detach();
    lua_close(L_);
    L_ = nullptr;
    classes_.reset();
}

void LuaState::SetJitEnabled(bool enabled) {
    jitEnabled.store(enabled);
}

void LuaState::RequestInterrupt() {
    for (std::atomic<lua_State*>& slot : liveStates)
        if (lua_State* L = slot.load())
            lua_sethook(L, InterruptHook, LUA_MASKCALL | LUA_MASKRET | LUA_MASKCOUNT, 1);
}

void LuaState::CancelInterrupt() {
    for (std::atomic<lua_State*>& slot : liveStates)
        if (lua_State* L = slot.load(); L != nullptr && lua_gethook(L) == InterruptHook)
            lua_sethook(L, nullptr, 0, 0);
}

void LuaState::RegisterLive() {
    for (std::atomic<lua_State*>& slot : liveStates) {
        lua_State* empty = nullptr;
        if (slot.compare_exchange_strong(empty, L_))
            return;
    }
}

void LuaState::UnregisterLive() {
    for (std::atomic<lua_State*>& slot : liveStates) {
        lua_State* mine = L_;
        if (slot.compare_exchange_strong(mine, nullptr))
            return;
    }
}

}  // namespace script
