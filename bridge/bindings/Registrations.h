#pragma once
// One registration routine per class or group, each in its own file; LuaBinder::Bind
// calls them in order. A new group adds its routine here and to LuaBinder.cpp.
// A file that binds a function taking or returning an engine::Callback must include
// platform/script/Delegates.h: without it the callback type is taken for a bound class
// and no script function matches the parameter.

namespace script {
class LuaState;
}

namespace Tessel::bindings {

// Global classes.
void BindCoreGlobals(script::LuaState& state);  // TesselDebug, TesselSetting, TesselEffectLevel
void BindScriptedComponents(script::LuaState& state);  // ScriptedComponent and its kin
void BindGameLauncher(script::LuaState& state);        // GameLauncher
// The engine's types.
void BindEngineTypes(script::LuaState& state);  // Engine.*
// Engine.AssetBundle, textures, sprites, clips, audio sources, UI images.
void BindEngineAssetTypes(script::LuaState& state);
// Classes of Tessel.
void BindMainThreadRun(script::LuaState& state);  // Tessel.MainThreadRun and its base
void BindLuaManager(script::LuaState& state);     // Tessel.LuaManager and its base
void BindIo(script::LuaState& state);  // Tessel.FileHelper, Tessel.ZipLibUtils, Tessel.ByteArray
void BindAssets(script::LuaState& state);   // Tessel.RESLoad, the cache, the swap components
void BindCSTimer(script::LuaState& state);  // Tessel.CSTimer
void BindSdk(script::LuaState& state);      // Tessel.ScriptedSdkComponent, Tessel.ScriptedZendroSdk
// Tessel.ConnectionType, Tessel.Request, Tessel.SimpleWWW, Tessel.HttpController
void BindHttp(script::LuaState& state);
// Engine.UI (rect nodes, canvas, event system, controls), Engine.Tween, the animator.
void BindUi(script::LuaState& state);
// TesselEventTrggerUtil, LuaCallTween, AnimatorExt.
void BindScriptUi(script::LuaState& state);
// Tessel.ScriptedTrackComponent and its path kinds.
void BindTracks(script::LuaState& state);
// TesselUIUtil, CameraExt, TesselCameraUtil, TesselAstartPathUtil, Tessel.SceneObjectContainer,
// Engine.Camera.
void BindSceneUtil(script::LuaState& state);
// Tessel.ByteMsgArray, ByteMsgPacket, SocketClient and its workers, SocketStatus, NetRetryManager.
void BindSocket(script::LuaState& state);
// Engine.Render (canvases drawn into render textures).
void BindRender(script::LuaState& state);
// Engine.SpriteRenderer and the camera's drawing settings.
void BindWorldRender(script::LuaState& state);
// Engine.Input, Engine.Touch, Engine.TouchPhase.
void BindInput(script::LuaState& state);
// The UI tweens and the start and step callbacks of Engine.Tween.
void BindUiTweens(script::LuaState& state);
void BindSoundAndText(script::LuaState& state);   // AudioSource.panStereo, text measures and fonts
void BindUiGroups(script::LuaState& state);       // Engine.UI.RectMask2D, Engine.UI.CanvasGroup
void BindDropdownItems(script::LuaState& state);  // Engine.UI.Dropdown's template and list
void BindCanvasModes(script::LuaState& state);    // Engine.UI.RenderMode, Canvas.renderMode
// Tessel.HotUpdate and Tessel.HotUpdateInfo.
void BindHotUpdate(script::LuaState& state);

// Callback constructors.
void BindDelegateTypes(script::LuaState& state);  // System.Action_* of plain types
void BindIoDelegates(script::LuaState& state);    // System.Action_Tessel_ByteArray

}  // namespace Tessel::bindings
