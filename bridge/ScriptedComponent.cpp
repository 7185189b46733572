#include "bridge/ScriptedComponent.h"

#include "platform/engine/ComponentRegistry.h"

TESSEL_REGISTER_COMPONENT(ScriptedComponent, ScriptedComponent::kTypeName);

namespace {

template <class Handle>
void ReleaseAndClear(Handle& handle) {
    if (!handle.empty())
        handle.Release();
    handle = Handle();
}

void FillIfEmpty(script::LuaFunction& hook, const script::LuaTable& table, const char* key) {
    if (hook.empty())
        hook = table.GetFunction(key);
}

}  // namespace

void ScriptedComponent::SetLuaTableCallback(script::LuaTable pTarget) {
    if (!(pTarget == mLuaTarget)) {
        ClearLuaCallback();
        mLuaTarget = pTarget;
    }
    if (pTarget.empty())
        return;
    FillIfEmpty(mDestroy, pTarget, "onDestroy");
    FillIfEmpty(mOnExable, pTarget, "onExable");
    FillIfEmpty(mOnDisable, pTarget, "onDisable");
    FillIfEmpty(mOnUpdate, pTarget, "onUpdate");
    FillIfEmpty(mOnFixedUpdate, pTarget, "onFiexdUpdate");
    mLuaTarget = std::move(pTarget);
}

void ScriptedComponent::ClearLuaCallback() {
    ReleaseAndClear(mDestroy);
    ReleaseAndClear(mOnExable);
    ReleaseAndClear(mOnDisable);
    ReleaseAndClear(mOnUpdate);
    ReleaseAndClear(mOnFixedUpdate);
    ReleaseAndClear(mLuaTarget);
}

void ScriptedComponent::Update() {
    CallHook(mOnUpdate);
}

void ScriptedComponent::FixedUpdate() {
    CallHook(mOnFixedUpdate);
}

void ScriptedComponent::OnDestroy() {
    // The handles are released even when the hook raises; the error still reaches the engine.
    struct ClearOnExit {
        ScriptedComponent& self;
        ~ClearOnExit() { self.ClearLuaCallback(); }
    } clear{*this};
    CallHook(mDestroy);
}

void ScriptedComponent::CallHook(const script::LuaFunction& hook) const {
    if (hook.empty())
        return;
    if (mLuaTarget.empty())
        hook.Call();
    else
        hook.Call(mLuaTarget);
}
