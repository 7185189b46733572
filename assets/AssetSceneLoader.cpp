#include "assets/AssetSceneLoader.h"

#include <algorithm>
#include <memory>

#include "assets/RESLoad.h"
#include "core/TesselDebug.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetRequests.h"
#include "platform/assets/SceneManager.h"
#include "platform/assets/ThreadPriority.h"

namespace Tessel {

namespace {

constexpr int kBundleLoadPriority = 10;

void Report(const AssetSceneLoader::ProgressHandler& handler, float progress) {
    if (handler)
        handler(progress);
}

// Raises the loading priority for one scene load and restores it when the routine
// ends, however it ends; the bundle's container, once loaded, is unloaded then too,
// keeping the objects the scene made but not its scene assets: the scene was built
// from them and nothing else holds them, so kept they would live for good.
class SceneLoadHold {
  public:
    SceneLoadHold() : previous_(engine::BackgroundLoading::priority()) {
        engine::BackgroundLoading::SetPriority(engine::ThreadPriority::High);
    }
    SceneLoadHold(const SceneLoadHold&) = delete;
    SceneLoadHold& operator=(const SceneLoadHold&) = delete;
    ~SceneLoadHold() {
        if (engine::AssetBundle* container = bundle_.get()) {
            for (const std::string& scene : container->GetAllScenePaths())
                if (engine::Asset* asset = container->FindLoaded(scene))
                    asset->Destroy();
            container->Unload(false);
        }
        engine::BackgroundLoading::SetPriority(previous_);
    }
    void Keep(engine::AssetBundle* bundle) { bundle_ = bundle; }

  private:
    engine::ThreadPriority previous_;
    engine::Weak<engine::AssetBundle> bundle_;
};

}  // namespace

void AssetSceneLoader::RemoveOnBeginLoadScene(const BeginHandler& handler) {
    auto found = std::find(onBeginLoadScene_.rbegin(), onBeginLoadScene_.rend(), handler);
    if (found != onBeginLoadScene_.rend())
        onBeginLoadScene_.erase(std::next(found).base());
}

void AssetSceneLoader::LoadLevelAsync(const std::string& sceneName, bool addtive,
                                      FinishHandler onFinish, ProgressHandler onUpdateProgress,
                                      AssetLoadHandler::OnLoadError onError) {
    // A handler may add or remove handlers; the ones present at the call are told.
    const std::vector<BeginHandler> handlers = onBeginLoadScene_;
    for (const BeginHandler& handler : handlers)
        handler();
    RESLoad* runner = RESLoad::Instance();
    if (runner == nullptr) {
        TesselDebug::LogError("AssetSceneLoader: no RESLoad component to load " + sceneName);
        if (onError)
            onError(sceneName);
        return;
    }
    runner->StartRoutine(LoadBundle(sceneName, addtive, std::move(onFinish),
                                    std::move(onUpdateProgress), std::move(onError)));
}

std::string AssetSceneLoader::GetBundleName(const std::string& sceneName) {
    return "scenes/streamscenes/" + sceneName + "/" + sceneName;
}

engine::Routine AssetSceneLoader::LoadBundle(std::string sceneName, bool addtive,
                                             FinishHandler onFinish,
                                             ProgressHandler onUpdateProgress,
                                             AssetLoadHandler::OnLoadError onError) {
    const std::string path = GetBundleName(sceneName);
    SceneLoadHold hold;
    std::shared_ptr<engine::AssetBundleCreateRequest> load =
        engine::AssetBundle::LoadFromFileAsync(path);
    load->priority = kBundleLoadPriority;
    while (!load->isDone()) {
        Report(onUpdateProgress, load->progress() * 0.5f);
        co_await engine::NextFrame{};
    }
    engine::AssetBundle* bundle = load->assetBundle();
    if (!bundle) {
        TesselDebug::LogError("Load <" + path + "> AssetBundle is null");
        if (onError)
            onError(sceneName);
        co_return;
    }
    hold.Keep(bundle);
    engine::Routine scene = LoadScene(sceneName, addtive, onFinish, onUpdateProgress, onError);
    co_await scene;
}

engine::Routine AssetSceneLoader::LoadScene(std::string sceneName, bool addtive,
                                            FinishHandler onFinish,
                                            ProgressHandler onUpdateProgress,
                                            AssetLoadHandler::OnLoadError onError) {
    std::shared_ptr<engine::SceneLoadOperation> load = engine::SceneManager::LoadSceneAsync(
        sceneName, addtive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single);
    while (!load->isDone()) {
        Report(onUpdateProgress, 0.5f + load->progress() * 0.5f);
        co_await engine::NextFrame{};
    }
    // A bundle without that scene is a failure, not a finished load.
    if (load->scene() == nullptr || !engine::SceneManager::SetActiveScene(sceneName)) {
        TesselDebug::LogError("Load Scene:" + sceneName + " failed");
        if (onError)
            onError(sceneName);
        co_return;
    }
    TesselDebug::Log("Load Scene:" + sceneName + " Finish");
    if (onFinish)
        onFinish();
}

}  // namespace Tessel
