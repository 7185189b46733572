#pragma once
// The component that drives the scripts' beats: every frame UpdateBeat(deltaTime,
// unscaledDeltaTime); after the frame's updates LateUpdateBeat(deltaTime,
// unscaledDeltaTime) and then the collection of handles released on other threads;
// every fixed step FixedUpdateBeat(fixedDeltaTime). The beats are the event objects of
// the base scripts (runtime/Events.lua).

#include "platform/engine/Component.h"
#include "platform/script/LuaRef.h"

namespace script {

class LuaState;

class BeatDriver final : public engine::Component {
  public:
    // Takes the three beat events from the state (which must have been started) and
    // begins calling them. Throws LuaException when an event is missing.
    void SetState(LuaState& state);
    // Releases the three event handles; no further beat reaches the scripts.
    void Stop();
    bool running() const { return state_ != nullptr; }

  protected:
    void Update() override;
    void LateUpdate() override;
    void FixedUpdate() override;
    void OnDestroy() override { Stop(); }

  private:
    LuaState* state_ = nullptr;
    LuaFunction updateBeat_;
    LuaFunction lateUpdateBeat_;
    LuaFunction fixedUpdateBeat_;
};

}  // namespace script
