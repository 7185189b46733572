#include "core/LuaManager.h"

#include "bridge/bindings/LuaBinder.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Routine.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/EngineWaits.h"
#include "platform/script/NativeModules.h"

namespace Tessel {

TESSEL_REGISTER_COMPONENT(LuaManager, LuaManager::kTypeName);

void LuaManager::Start() {
    // A second host has already failed its singleton check; it must not start a state.
    if (Instance() != this)
        return;
    InitLoader();
    lua_ = std::make_unique<script::LuaState>();
    OpenLibs();
    OpenCJson();
    OpenLuaSocket();
    lua_->SetTop(0);
    LuaBinder::Bind(*lua_);
    LuaBinder::BindDelegates(*lua_);
    script::RegisterEngineWaits(*lua_, *this);
    InitStart();
}

std::shared_ptr<script::FileLoader> LuaManager::InitLoader() {
    return script::FileLoader::Current();
}

void LuaManager::InitStart() {
    if (!lua_)
        return;
    lua_->Start();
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

void LuaManager::OnDestroy() {
    // The driver must not outlive the state it calls.
    StopLooper();
    SingletonComponent<LuaManager>::OnDestroy();
}

}  // namespace Tessel
