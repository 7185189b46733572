#pragma once
// Scene loading. A scene is a SceneDescription turned into scene objects: one
// registered by name (RegisterScene), or a scene asset of a loaded bundle (found by
// its name when the load is asked for). LoadSceneAsync spreads the work over the next
// two updates of the loader: in the first the progress reaches 0.5; in the second the
// old scenes are cleared (Single mode), the new scene's objects are made and the
// operation is done.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/SceneAsset.h"
#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace engine {

enum class LoadSceneMode { Single, Additive };

class Scene {
  public:
    const std::string& name() const { return name_; }
    // False once a Single-mode load replaced the scene.
    bool isLoaded() const { return loaded_; }
    // The scene's top-level objects that are still alive.
    std::vector<SceneObject*> GetRootObjects() const;

  private:
    friend class SceneManager;
    explicit Scene(std::string name) : name_(std::move(name)) {}
    std::string name_;
    bool loaded_ = true;
    std::vector<Weak<SceneObject>> roots_;
};

class SceneLoadOperation final : public AsyncOperation {
  public:
    bool isDone() const override { return done_; }
    float progress() const override { return progress_; }
    // The loaded scene once done; nullptr before, or when the scene was not found.
    Scene* scene() const { return done_ ? scene_ : nullptr; }
    const std::string& sceneName() const { return name_; }

  private:
    friend class SceneManager;
    std::string name_;
    LoadSceneMode mode_ = LoadSceneMode::Single;
    std::shared_ptr<const SceneDescription> description_;
    int lastStepFrame_ = -1;  // at most one step per frame
    bool done_ = false;
    float progress_ = 0.f;
    Scene* scene_ = nullptr;
};

class SceneManager {
  public:
    // Makes a scene loadable by name (it takes precedence over bundles' scene assets).
    static void RegisterScene(std::string name, SceneDescription description);

    // A scene that cannot be found is reported as an error and the operation ends without
    // a scene.
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(
        std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    static std::shared_ptr<SceneLoadOperation> LoadSceneAsync(
        const SceneAsset& asset, LoadSceneMode mode = LoadSceneMode::Single);

    // The scene new objects belong to; the last scene loaded in Single mode unless set.
    static Scene* GetActiveScene();
    // False (and nothing changes) when no loaded scene has that name.
    static bool SetActiveScene(std::string_view name);
    static Scene* GetSceneByName(std::string_view name);
    static std::vector<Scene*> loadedScenes();

    // Advances each pending load by one step, at most once a frame; a hidden component
    // that survives scene loads calls it every frame.
    static void Step();

    // For tests: forgets scenes, registrations and pending loads.
    static void Reset();

  private:
    static std::shared_ptr<SceneLoadOperation> Start(std::string name, LoadSceneMode mode,
                                                     std::shared_ptr<const SceneDescription> known);
    static void Finish(SceneLoadOperation& operation);
};

}  // namespace engine
