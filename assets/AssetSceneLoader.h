#pragma once
// Switches to a scene that ships in its own bundle "scenes/streamscenes/<name>/<name>":
// loads the bundle with raised loading priority, then the scene, reporting progress on
// one 0-to-1 scale (the bundle phase up to 0.5, the scene phase from 0.5), makes the
// scene the active one and unloads the bundle's container while keeping the scene's
// objects. Scene bundles bypass the resource configuration and the bundle cache. The
// routines run on the RESLoad component. Main thread only.

#include <string>
#include <vector>

#include "assets/AssetLoadHandler.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Routine.h"

namespace Tessel {

class AssetSceneLoader {
  public:
    using BeginHandler = engine::Callback<void()>;
    using FinishHandler = engine::Callback<void()>;
    using ProgressHandler = engine::Callback<void(float progress)>;

    // Told inside every LoadLevelAsync call, before anything is loaded.
    void AddOnBeginLoadScene(const BeginHandler& handler) { onBeginLoadScene_.push_back(handler); }
    void RemoveOnBeginLoadScene(const BeginHandler& handler);

    // Every callback may be empty. onError receives the scene name when the bundle or
    // the scene cannot be loaded, or when no RESLoad component runs the routines.
    void LoadLevelAsync(const std::string& sceneName, bool addtive, FinishHandler onFinish,
                        ProgressHandler onUpdateProgress, AssetLoadHandler::OnLoadError onError);

    // "scenes/streamscenes/<sceneName>/<sceneName>", handed to the engine as it is (a
    // relative path resolves against the working directory).
    static std::string GetBundleName(const std::string& sceneName);

  private:
    static engine::Routine LoadBundle(std::string sceneName, bool addtive, FinishHandler onFinish,
                                      ProgressHandler onUpdateProgress,
                                      AssetLoadHandler::OnLoadError onError);
    static engine::Routine LoadScene(std::string sceneName, bool addtive, FinishHandler onFinish,
                                     ProgressHandler onUpdateProgress,
                                     AssetLoadHandler::OnLoadError onError);

    std::vector<BeginHandler> onBeginLoadScene_;
};

}  // namespace Tessel
