#pragma once
// Base of scene components. The engine calls the lifecycle hooks:
//   Awake, OnEnable   inside AddComponent (or when the object first becomes active)
//   Start             before the component's first Update
//   FixedUpdate, Update, LateUpdate   every fixed step / frame while active and enabled
//   OnDisable         when disabled, deactivated, or before OnDestroy
//   OnDestroy         when destroyed (only if Awake ran)
//   OnApplicationQuit when the application quits
// An exception escaping a hook is logged at exception severity; the engine goes on.
// The engine learns from the base versions of Update, LateUpdate and FixedUpdate that a
// class does not use them and then stops calling them; overrides need not call the base.

#include <memory>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"
#include "platform/engine/Routine.h"

namespace engine {

class SceneObject;
class Node;
class Component;
namespace detail {
class RoutineState;
class RoutineScheduler;
void LogEscapedException(const Component& component, std::string_view where,
                         std::string_view message);
}  // namespace detail

class Component : public Object {
  public:
    Component();
    ~Component() override;

    SceneObject& sceneObject() const { return *sceneObject_; }
    Node& node() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Starts `routine` on this component; its first step runs before this returns.
    // On an inactive object nothing runs: a warning is logged and the handle is empty.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle) { handle.Stop(); }
    void StopAllRoutines();

    // The registered script-visible name of the type (e.g. "Tessel.MainThreadRun"); the
    // registry's name for this type, or the compiler's type name if it is not registered.
    virtual std::string_view TypeName() const;

  protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update();
    virtual void LateUpdate();
    virtual void FixedUpdate();
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

  private:
    friend class Engine;
    friend class SceneObject;
    friend class detail::RoutineScheduler;
    friend void detail::LogEscapedException(const Component&, std::string_view, std::string_view);

    enum Phase { kUpdate, kLateUpdate, kFixedUpdate, kPhaseCount };

    SceneObject* sceneObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool destroying_ = false;
    // Whether the class overrides the phase hook (cleared when the base hook runs).
    bool usesPhase_[kPhaseCount] = {true, true, true};
    // Position in the engine's per-phase list, or -1.
    int phaseSlot_[kPhaseCount] = {-1, -1, -1};
    std::vector<std::shared_ptr<detail::RoutineState>> routines_;
};

}  // namespace engine
