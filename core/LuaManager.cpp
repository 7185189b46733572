#include "core/LuaManager.h"

#include "bridge/bindings/LuaBinder.h"
#include "core/TesselDebug.h"
#include "platform/engine/Application.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/EngineWaits.h"
#include "platform/script/NativeModules.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(LuaManager, LuaManager::kTypeName);

namespace {
std::string scriptGame;
std::vector<std::string> scriptArguments;

// Stops the collector while the host builds what lives as long as the state (modules,
// class tables, base scripts): collecting then would only walk it again and again.
class CollectorPause {
  public:
    explicit CollectorPause(script::LuaState& state) : state_(state) { state_.GC(LUA_GCSTOP, 0); }
    ~CollectorPause() {
        if (!state_.disposed())
            state_.GC(LUA_GCRESTART, 0);
    }
    CollectorPause(const CollectorPause&) = delete;
    CollectorPause& operator=(const CollectorPause&) = delete;

  private:
    script::LuaState& state_;
};
}  // namespace

void LuaManager::SetScriptArguments(std::string game, std::vector<std::string> arguments) {
    scriptGame = std::move(game);
    scriptArguments = std::move(arguments);
}

void LuaManager::SetArgGlobal() {
    lua_State* L = lua_->L();
    lua_createtable(L, static_cast<int>(scriptArguments.size()), 1);
    lua_pushlstring(L, scriptGame.data(), scriptGame.size());
    lua_rawseti(L, -2, 0);
    for (std::size_t i = 0; i < scriptArguments.size(); ++i) {
        lua_pushlstring(L, scriptArguments[i].data(), scriptArguments[i].size());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setglobal(L, "arg");
}

void LuaManager::Start() {
    // A second host has already failed its singleton check; it must not start a state.
    if (Instance() != this)
        return;
    InitLoader();
    lua_ = std::make_unique<script::LuaState>();
    CollectorPause pause(*lua_);
    OpenLibs();
    OpenCJson();
    OpenLuaSocket();
    lua_->SetTop(0);
    LuaBinder::Bind(*lua_);
    LuaBinder::BindDelegates(*lua_);
    script::RegisterEngineWaits(*lua_, *this);
    SetArgGlobal();
    InitStart();
}

std::shared_ptr<script::FileLoader> LuaManager::InitLoader() {
    return script::FileLoader::Current();
}

void LuaManager::InitStart() {
    if (!lua_)
        return;
    {
        CollectorPause pause(*lua_);
        lua_->Start();
    }
    StartMain();
    StartLooper();
}

void LuaManager::StartMain() {
    if (!lua_)
        return;
    lua_->DoFile(kEntryScript);
    script::LuaFunction entry = lua_->GetFunction(kEntryFunction, true);
    if (entry.empty())
        throw script::ScriptError(std::string("the entry function ") + kEntryFunction +
                                  " does not exist");
    entry.Call();
    entry.Release();
}

void LuaManager::StartLooper() {
    // A script that closed the host during its start gets no beats.
    if (!lua_ || closing_)
        return;
    // A repeated start re-arms the driver already attached instead of adding a second one.
    script::BeatDriver* driver = loop_.get();
    if (!driver)
        driver = sceneObject().AddComponent<script::BeatDriver>();
    loop_ = driver;
    driver->SetState(*lua_);
}

void LuaManager::OpenLibs() {
    for (const script::NativeModule& module : script::kNativeModules)
        lua_->OpenModule(module.open);
}

void LuaManager::OpenCJson() {
    lua_->GetRegistryField("_LOADED");
    lua_->OpenModule(luaopen_cjson);
    lua_->SetField(-2, "cjson");
    lua_->OpenModule(luaopen_cjson_safe);
    lua_->SetField(-2, "cjson.safe");
}

void LuaManager::OpenLuaSocket() {
    lua_->SetSocketOption(true);
    lua_->BeginPreload();
    lua_->RegisterPreload("socket.core", &LuaManager::LuaOpen_Socket_Core);
    lua_->EndPreload();
}

int LuaManager::LuaOpen_Socket_Core(lua_State* L) {
    return luaopen_socket_core(L);
}

void LuaManager::DoFile(const std::string& filename) {
    if (lua_)
        lua_->DoFile(filename);
}

std::optional<std::vector<script::LuaValue>> LuaManager::CallFunction(
    const std::string& funcName, const std::vector<script::LuaValue>& args) {
    if (!lua_ || lua_->GetFunction(funcName, true).empty())
        return std::nullopt;
    return lua_->CallFunction(funcName, args);
}

void LuaManager::LuaGC() {
    if (lua_)
        lua_->GC(LUA_GCCOLLECT, 0);
}

void LuaManager::Close() {
    if (!lua_)
        return;
    RunQuitHandlers();
    StopLooper();
    lua_->Dispose();
    lua_.reset();
}

void LuaManager::CloseFromScript() {
    if (!lua_ || closing_)
        return;
    StopLooper();
    closing_ = true;
    StartRoutine(CloseAtEndOfFrame());
}

void LuaManager::Relaunch() {
    Close();
    closing_ = false;
    Start();
}

engine::Routine LuaManager::CloseAtEndOfFrame() {
    co_await engine::WaitForEndOfFrame{};
    closing_ = false;
    Close();
}

void LuaManager::StopLooper() {
    if (script::BeatDriver* driver = loop_.get())
        driver->Stop();
    loop_ = nullptr;
}

void LuaManager::RunQuitHandlers() {
    // Taken first: a handler may add or remove handlers, and each runs once.
    for (const engine::Application::QuitHandler& handler :
         engine::Application::TakeQuitHandlers()) {
        try {
            handler();
        } catch (const std::exception& error) {
            TesselDebug::LogException(error);
        }
    }
}

void LuaManager::OnDestroy() {
    // The driver must not outlive the state it calls, nor a quit handler the state.
    StopLooper();
    engine::Application::TakeQuitHandlers();
    SingletonComponent<LuaManager>::OnDestroy();
}

}  // namespace Tessel
