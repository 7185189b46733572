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
// class does not use them and then stops calling them: overrides must not call
// Component's own versions (there is nothing in them to call).

#include <cstddef>
#include <cstdint>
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

    // Components are aligned to cache lines (see the fields below).
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size);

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
    using RoutineList = std::vector<std::shared_ptr<detail::RoutineState>>;

    bool UsesPhase(Phase phase) const { return usesPhaseMask_ & (1u << phase); }
    RoutineList& Routines();

    // Small on purpose (see Object): with these fields a derived class's first fields
    // share the 64-byte line of the vtable pointer, which the frame loop reads anyway.
    // Position in the engine's per-phase list, or -1.
    int phaseSlot_[kPhaseCount] = {-1, -1, -1};
    // Whether the class overrides the phase hook (a bit is cleared when the base hook runs).
    std::uint8_t usesPhaseMask_ = (1u << kPhaseCount) - 1;
    bool enabled_ : 1 = true;
    bool awoken_ : 1 = false;
    bool started_ : 1 = false;
    bool startQueued_ : 1 = false;
    bool destroying_ : 1 = false;
    SceneObject* sceneObject_ = nullptr;
    std::unique_ptr<RoutineList> routines_;  // made on the first StartRoutine
};

}  // namespace engine
