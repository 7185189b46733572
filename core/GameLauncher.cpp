#include "core/GameLauncher.h"

#include "assets/AudioManager.h"
#include "assets/RESLoad.h"
#include "assets/ResConfigManager.h"
#include "assets/WWWFileLoad.h"
#include "core/LuaManager.h"
#include "core/MainThreadRun.h"
#include "core/TesselDebug.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"
#include "scripts/LuaScriptLoad.h"
#include "update/HotUpdate.h"

TESSEL_REGISTER_COMPONENT(GameLauncher, GameLauncher::kTypeName);

namespace {

// Adds T to the object; true when the new component became T's registered instance.
// A component that failed its singleton check has already had its error logged.
template <class T>
bool AddService(engine::SceneObject& object) {
    T* added = object.AddComponent<T>();
    return added != nullptr && T::Instance() == added;
}

}  // namespace

void GameLauncher::Awake() {
    StartRoutine(Launch());
}

engine::Routine GameLauncher::Launch() {
    if (!AddServices())
        co_return;
    co_await engine::NextFrame{};

    // The update layer leaves one whole, readable version in the persistent locations
    // (or none) before the loaders read them, and watches whether it boots.
    if (auto* update = sceneObject().AddComponent<Tessel::HotUpdate>())
        update->PrepareBoot(Tessel::HotUpdate::ReadPackagedScript);
    Tessel::ResConfigManager::Instance().LoadConfig();
    // Creating the loader installs it as the runtime's file loader. An undecodable
    // package throws here: the engine logs it and the host is never added.
    std::shared_ptr<Tessel::LuaScriptLoad> loader = Tessel::LuaScriptLoad::Create();
    loader->LoadScript();
    if (!HasEntryScript(*loader))
        co_return;
    co_await engine::NextFrame{};

    sceneObject().AddComponent<Tessel::LuaManager>();
    co_await engine::NextFrame{};
}

bool GameLauncher::HasEntryScript(Tessel::LuaScriptLoad& loader) {
    // Without a package there is nothing to start: the host would only fail on the first
    // base script, which hides the real cause. (Scripts found through the search
    // directories still start it.)
    if (!loader.GetLuaScript().fileDict().empty() ||
        loader.ReadFile(Tessel::LuaManager::kEntryScript))
        return true;
    TesselDebug::LogError("GameLauncher: no script package (looked for " + loader.sdCardDataRoot() +
                          " and " + loader.packetAssetsRoot() + "), so there is no " +
                          Tessel::LuaManager::kEntryScript +
                          " to run; the script host is not started");
    return false;
}

bool GameLauncher::AddServices() {
    engine::SceneObject& object = sceneObject();
    if (!AddService<Tessel::MainThreadRun>(object) || !AddService<Tessel::RESLoad>(object) ||
        !AddService<Tessel::WWWFileLoad>(object))
        return false;
    engine::SceneObject* audio = engine::SceneObject::Create(kAudioObjectName);
    return AddService<Tessel::AudioManager>(*audio);
}
