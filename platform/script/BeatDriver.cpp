#include "platform/script/BeatDriver.h"

#include "platform/engine/Time.h"
#include "platform/script/LuaState.h"

namespace script {
namespace {

LuaFunction RequireBeat(LuaState& state, const char* name) {
    // The beat events are callable tables; the handle calls them through __call.
    lua_State* L = state.L();
    lua_getglobal(L, name);
    LuaRef event(L, -1);
    lua_pop(L, 1);
    if (event.empty())
        throw LuaException(std::string("the beat event ") + name + " is missing", {});
    event.Push(L);
    lua_getfield(L, -1, "Dispatch");
    LuaFunction dispatch(L, -1);
    lua_pop(L, 2);
    if (dispatch.empty())
        throw LuaException(std::string("the beat event ") + name + " has no Dispatch", {});
    return dispatch;
}

}  // namespace

void BeatDriver::SetState(LuaState& state) {
    updateBeat_ = RequireBeat(state, "UpdateBeat");
    lateUpdateBeat_ = RequireBeat(state, "LateUpdateBeat");
    fixedUpdateBeat_ = RequireBeat(state, "FixedUpdateBeat");
    state_ = &state;
}

void BeatDriver::Stop() {
    updateBeat_.Release();
    lateUpdateBeat_.Release();
    fixedUpdateBeat_.Release();
    state_ = nullptr;
}

void BeatDriver::Update() {
    if (!state_ || updateBeat_.empty())  // stopped, or the state is disposed
        return;
    updateBeat_.Call(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
}

void BeatDriver::LateUpdate() {
    if (!state_ || lateUpdateBeat_.empty())
        return;
    lateUpdateBeat_.Call(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime());
    // A handler may have stopped the driver (a script closing the host); the state is
    // then being disposed and has nothing left to collect.
    if (state_)
        state_->Collect();
}

void BeatDriver::FixedUpdate() {
    if (!state_ || fixedUpdateBeat_.empty())
        return;
    fixedUpdateBeat_.Call(engine::Time::fixedDeltaTime());
}

}  // namespace script
