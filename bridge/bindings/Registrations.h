#pragma once
// One registration routine per class or group, each in its own file; LuaBinder::Bind
// calls them in order. A new group adds its routine here and to LuaBinder.cpp.

namespace script {
class LuaState;
}

namespace Tessel::bindings {

void BindCoreGlobals(script::LuaState& state);  // TesselDebug, TesselSetting, TesselEffectLevel
void BindScriptedComponents(script::LuaState& state);  // ScriptedComponent and its kin
void BindEngineTypes(script::LuaState& state);         // Engine.*
void BindMainThreadRun(script::LuaState& state);       // Tessel.MainThreadRun and its base
void BindLuaManager(script::LuaState& state);          // Tessel.LuaManager and its base
void BindDelegateTypes(script::LuaState& state);       // System.Action_*

}  // namespace Tessel::bindings
