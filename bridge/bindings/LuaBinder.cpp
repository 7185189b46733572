#include "bridge/bindings/LuaBinder.h"

#include <algorithm>
#include <vector>

#include "bridge/bindings/Registrations.h"

namespace Tessel {

namespace {

std::vector<LuaBinder::Registration>& HostRegistrations() {
    static std::vector<LuaBinder::Registration> routines;
    return routines;
}

}  // namespace

void LuaBinder::AddRegistration(Registration routine) {
    auto& routines = HostRegistrations();
    if (std::find(routines.begin(), routines.end(), routine) == routines.end())
        routines.push_back(routine);
}

void LuaBinder::Bind(script::LuaState& state) {
    bindings::BindCoreGlobals(state);
    bindings::BindScriptedComponents(state);
    bindings::BindGameLauncher(state);
    bindings::BindEngineTypes(state);
    bindings::BindEngineAssetTypes(state);
    bindings::BindMainThreadRun(state);
    bindings::BindLuaManager(state);
    bindings::BindIo(state);
    bindings::BindAssets(state);
    bindings::BindCSTimer(state);
    bindings::BindSdk(state);
    bindings::BindHttp(state);
    bindings::BindUi(state);
    bindings::BindScriptUi(state);
    bindings::BindTracks(state);
    bindings::BindHotUpdate(state);
    bindings::BindSceneUtil(state);
    bindings::BindSocket(state);
    bindings::BindRender(state);
    bindings::BindWorldRender(state);
    bindings::BindInput(state);
    bindings::BindUiTweens(state);
    bindings::BindSoundAndText(state);
    bindings::BindUiGroups(state);
    bindings::BindDropdownItems(state);
    bindings::BindCanvasModes(state);
    for (const Registration routine : HostRegistrations())
        routine(state);
}

void LuaBinder::BindDelegates(script::LuaState& state) {
    bindings::BindDelegateTypes(state);
    bindings::BindIoDelegates(state);
}

}  // namespace Tessel
