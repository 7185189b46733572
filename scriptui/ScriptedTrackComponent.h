#pragma once
// Base of the flight-path components: moves its object a step every frame toward
// `targetPos` along the path of the derived kind, and one step after arrival calls the
// finish handle. `Play` starts a flight; the routine made by `Shoot` does the steps. A
// second `Play` during a flight runs a second routine beside the first. Main thread only.

#include <string_view>

#include "bridge/CS2LuaCallbackHandle.h"
#include "bridge/ScriptedComponent.h"
#include "platform/engine/Math.h"
#include "platform/engine/Routine.h"

namespace engine {
class Node;
class SceneObject;
}  // namespace engine

namespace Tessel {

class ScriptedTrackComponent : public ScriptedComponent {
  public:
    static constexpr const char* kTypeName = "Tessel.ScriptedTrackComponent";
    std::string_view TypeName() const override { return kTypeName; }

    // World units per second.
    float speed = 1.f;
    engine::Vector3 targetPos;
    bool move = true;
    CS2LuaCallbackHandle callBackHandle;

    void SetFinishLuaHandle(script::LuaFunction pFunc, script::LuaTable pTable);

    // Flies from where the object is to the target's world position. A missing (or
    // destroyed) target starts nothing.
    void Play(engine::Vector3 pTo);
    void Play(const engine::Component* pTo);
    void Play(const engine::SceneObject* pTo);
    // Puts the object on pFrom's world position first. A missing end or start starts
    // nothing.
    void Play(engine::Vector3 pTo, engine::Vector3 pFrom);
    void Play(const engine::Component* pTo, const engine::Component* pFrom);
    void Play(const engine::SceneObject* pTo, const engine::SceneObject* pFrom);

  protected:
    // The per-frame routine of the path kind; this one waits a frame and ends.
    virtual engine::Routine Shoot();
    void OnDestroy() override;

    // Turns `node` so that its forward axis points at `point`, world up as the up hint;
    // nothing when it stands on the point or is a UI element (placed by a rect node,
    // whose flight crosses the screen upright).
    static void Face(engine::Node& node, engine::Vector3 point);
    // The test each step begins with: once the flight is over, calls the finish handle
    // and answers true (the routine then ends).
    bool FinishedStep() const;

  private:
    void PlayBetween(const engine::Node* to, const engine::Node* from);
    void Fly(const engine::Vector3* from, engine::Vector3 to);
};

}  // namespace Tessel
