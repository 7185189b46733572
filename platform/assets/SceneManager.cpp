#include "platform/assets/SceneManager.h"

#include <algorithm>
#include <map>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/Prefab.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/Time.h"

namespace engine {
namespace {

// Calls SceneManager::Step every frame; lives on a hidden object that survives loads.
class SceneLoadDriver final : public Component {
  public:
    int lastUpdateFrame = -1;

  protected:
    void Update() override {
        lastUpdateFrame = Time::frameCount();
        SceneManager::Step();
    }
};

struct Scenes {
    std::map<std::string, std::shared_ptr<const SceneDescription>, std::less<>> registered;
    std::vector<std::unique_ptr<Scene>> loaded;
    std::vector<std::unique_ptr<Scene>> replaced;  // kept so earlier Scene pointers stay valid
    Scene* active = nullptr;
    std::vector<std::shared_ptr<SceneLoadOperation>> pending;
    Weak<SceneLoadDriver> driver;
};

Scenes& TheScenes() {
    static Scenes scenes;
    return scenes;
}

void EnsureDriver() {
    Scenes& scenes = TheScenes();
    if (scenes.driver)
        return;
    SceneObject* object = SceneObject::Create("SceneLoader");
    Engine::DontDestroyOnLoad(object);
    scenes.driver = object->AddComponent<SceneLoadDriver>();
}

std::shared_ptr<const SceneDescription> FindDescription(std::string_view name) {
    Scenes& scenes = TheScenes();
    if (auto it = scenes.registered.find(name); it != scenes.registered.end())
        return it->second;
    for (AssetBundle* bundle : AssetBundle::GetAllLoadedAssetBundles())
        if (auto* asset = bundle->LoadAsset<SceneAsset>(name))
            return std::make_shared<const SceneDescription>(asset->description());
    return nullptr;
}

}  // namespace

std::vector<SceneObject*> Scene::GetRootObjects() const {
    std::vector<SceneObject*> roots;
    for (const auto& root : roots_)
        if (root)
            roots.push_back(root.get());
    return roots;
}

void SceneManager::RegisterScene(std::string name, SceneDescription description) {
    TheScenes().registered[std::move(name)] =
        std::make_shared<const SceneDescription>(std::move(description));
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(std::string_view name,
                                                                 LoadSceneMode mode) {
    return Start(std::string(name), mode, FindDescription(name));
}

std::shared_ptr<SceneLoadOperation> SceneManager::LoadSceneAsync(const SceneAsset& asset,
                                                                 LoadSceneMode mode) {
    return Start(asset.name(), mode, std::make_shared<const SceneDescription>(asset.description()));
}

std::shared_ptr<SceneLoadOperation> SceneManager::Start(
    std::string name, LoadSceneMode mode, std::shared_ptr<const SceneDescription> description) {
    auto operation = std::make_shared<SceneLoadOperation>();
    operation->name_ = std::move(name);
    operation->mode_ = mode;
    if (!description) {
        Log::Error("SceneManager: scene '" + operation->name_ +
                   "' is neither registered nor in a loaded bundle");
        operation->done_ = true;
        operation->progress_ = 1.f;
        return operation;
    }
    operation->description_ = std::move(description);
    EnsureDriver();
    // The first step comes with the driver's next update, not one that already ran.
    operation->lastStepFrame_ = TheScenes().driver->lastUpdateFrame;
    TheScenes().pending.push_back(operation);
    return operation;
}

void SceneManager::Step() {
    // Finishing a load may start others (from Awake); they wait for the next frame.
    auto pending = TheScenes().pending;
    for (const auto& operation : pending) {
        if (operation->lastStepFrame_ >= Time::frameCount())
            continue;
        operation->lastStepFrame_ = Time::frameCount();
        if (operation->progress_ < 0.5f)
            operation->progress_ = 0.5f;
        else
            Finish(*operation);
    }
    std::erase_if(TheScenes().pending, [](const auto& operation) { return operation->done_; });
}

void SceneManager::Finish(SceneLoadOperation& operation) {
    Scenes& scenes = TheScenes();
    if (operation.mode_ == LoadSceneMode::Single) {
        Engine::Get().LoadEmptyScene();
        for (auto& scene : scenes.loaded) {
            scene->loaded_ = false;
            scenes.replaced.push_back(std::move(scene));
        }
        scenes.loaded.clear();
        scenes.active = nullptr;
    }
    auto scene = std::unique_ptr<Scene>(new Scene(operation.name_));
    for (const auto& root : operation.description_->roots)
        scene->roots_.emplace_back(InstantiateDescription(root, nullptr));
    operation.scene_ = scene.get();
    if (!scenes.active)
        scenes.active = scene.get();
    scenes.loaded.push_back(std::move(scene));
    operation.progress_ = 1.f;
    operation.done_ = true;
}

Scene* SceneManager::GetActiveScene() {
    return TheScenes().active;
}

bool SceneManager::SetActiveScene(std::string_view name) {
    Scene* scene = GetSceneByName(name);
    if (scene)
        TheScenes().active = scene;
    return scene != nullptr;
}

Scene* SceneManager::GetSceneByName(std::string_view name) {
    for (const auto& scene : TheScenes().loaded)
        if (scene->name() == name)
            return scene.get();
    return nullptr;
}

std::vector<Scene*> SceneManager::loadedScenes() {
    std::vector<Scene*> scenes;
    for (const auto& scene : TheScenes().loaded)
        scenes.push_back(scene.get());
    return scenes;
}

void SceneManager::Reset() {
    Scenes& scenes = TheScenes();
    scenes.registered.clear();
    scenes.pending.clear();
    for (auto& scene : scenes.loaded) {
        scene->loaded_ = false;
        scenes.replaced.push_back(std::move(scene));
    }
    scenes.loaded.clear();
    scenes.active = nullptr;
    if (SceneLoadDriver* driver = scenes.driver.get())
        Engine::DestroyImmediate(&driver->sceneObject());
}

}  // namespace engine
