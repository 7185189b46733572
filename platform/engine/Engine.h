#pragma once
// The process-wide engine: owns the scene, runs the frame loop and the routines.
//
// Tick(unscaledDelta) runs one frame in this order:
//   fixed steps (accumulated scaled time, one per fixed delta), each followed by the
//   routines waiting for a fixed update → pending Starts → Updates → routine
//   resumptions (next frame, seconds, async operations) → LateUpdates → render hook →
//   routines waiting for the end of the frame → deferred destroys → frame count + 1.
// Everything here is main-thread only.

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"
#include "platform/engine/SceneObject.h"

namespace engine {

namespace detail {
class RoutineScheduler;
}

class Engine {
  public:
    static Engine& Get();

    void Tick(float unscaledDelta);

    // Destroys the object (a scene object with its children and components, or one
    // component) at the end of the frame, or once `delay` seconds of game time passed.
    static void Destroy(Object* object, float delay = 0.f);
    // Destroys now: callbacks run and weak handles read empty before this returns. The
    // memory is released at the end of the frame, so a component may destroy itself.
    static void DestroyImmediate(Object* object);
    // Keeps the object's whole hierarchy (from its root) across LoadEmptyScene.
    static void DontDestroyOnLoad(SceneObject* object);
    // The same for an object a script keeps; such objects are the game's, not the
    // process's services (the leak report at exit lists those still alive).
    static void KeepForScript(SceneObject* object);

    // Components of type T (or SceneObjects when T is SceneObject) on objects active in
    // hierarchy.
    template <class T>
    static std::vector<T*> FindObjectsOfType();

    void SetRenderHook(std::function<void()> hook) { renderHook_ = std::move(hook); }
    // Destroys every object not marked to survive scene loads, now.
    void LoadEmptyScene();
    // OnApplicationQuit on every component, saves the preferences, then quitRequested().
    void Quit();
    bool quitRequested() const { return quitRequested_; }
    // For tests: destroys everything (with callbacks), clears the hooks, puts time and
    // frame count back to zero. Preferences are untouched.
    void Reset();

    // Every live scene object, in creation order.
    std::vector<SceneObject*> Objects() const;
    // The owners of the routines waiting now, one entry per routine.
    std::vector<const Component*> WaitingRoutineOwners() const;
    const std::vector<Node*>& roots() const { return roots_; }

  private:
    friend class SceneObject;
    friend class Component;
    friend class Node;
    friend class detail::RoutineScheduler;

    Engine();
    ~Engine() = delete;  // lives for the whole process; never torn down at exit

    // Scene bookkeeping used by SceneObject, Node and Component.
    void Adopt(std::unique_ptr<SceneObject> object);
    // Lifecycle transitions of one component.
    void Awaken(Component* component);   // Awake, once
    void Enable(Component* component);   // OnEnable; then Start is queued or updates resume
    void Disable(Component* component);  // updates stop; OnDisable
    void QueueStart(Component* component);
    void Track(Component* component);    // enters the phase lists it uses
    void Untrack(Component* component);  // leaves the phase lists
    void DestroyNow(Object* object);
    void DestroyNow(SceneObject* object);
    void DestroyNow(Component* component);
    void Bury(Component* component);  // callbacks done: dead, memory freed at frame end

    void RunFixedSteps();
    void RunStarts();
    template <Component::Phase phase>
    void RunPhase();
    void RunDeferredDestroys();
    void RemoveHoles(Component::Phase phase);
    void ReleaseGraveyard();

    std::vector<std::unique_ptr<SceneObject>> objects_;
    std::vector<Node*> roots_;
    std::vector<Component*> phaseLists_[Component::kPhaseCount];
    bool phaseHasHoles_[Component::kPhaseCount] = {};
    std::vector<Weak<Component>> pendingStarts_;
    struct DelayedDestroy {
        Weak<Object> object;
        double dueTime;
    };
    std::vector<Weak<Object>> destroyQueue_;
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<std::unique_ptr<SceneObject>> graveyardObjects_;
    std::vector<std::unique_ptr<Component>> graveyardComponents_;
    std::unique_ptr<detail::RoutineScheduler> scheduler_;
    std::function<void()> renderHook_;
    double fixedAccumulator_ = 0.0;
    bool quitRequested_ = false;
    bool ticking_ = false;
};

template <class T>
std::vector<T*> Engine::FindObjectsOfType() {
    std::vector<T*> found;
    for (SceneObject* object : Get().Objects()) {
        if (!object->activeInHierarchy())
            continue;
        if constexpr (std::is_same_v<T, SceneObject>) {
            found.push_back(object);
        } else {
            for (T* component : object->GetComponents<T>())
                found.push_back(component);
        }
    }
    return found;
}

}  // namespace engine
