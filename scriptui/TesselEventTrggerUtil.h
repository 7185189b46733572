#pragma once
// The scripts' entry to the UI event relays: registering a script function (with an
// optional receiver table) for a named UI event on a scene object puts the relay of
// that name on the object on first need. A control's relay is put only on an object
// that carries the control. Names no relay accepts do nothing.

#include <string>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/LuaRef.h"
#include "scriptui/LuaEventComponent.h"

namespace Tessel {

class TesselEventTrggerUtil {
  public:
    static void AddListener(engine::SceneObject* pGo, const std::string& pEventName,
                            script::LuaFunction pHandle, script::LuaTable pSelf);
    static void AddListener(engine::Component* pComp, const std::string& pEventName,
                            script::LuaFunction pHandle, script::LuaTable pSelf);
    static void RemoveListener(engine::SceneObject* pGo, const std::string& pEventName,
                               const script::LuaFunction& pHandle, const script::LuaTable& pSelf);
    static void RemoveListener(engine::Component* pComp, const std::string& pEventName,
                               const script::LuaFunction& pHandle, const script::LuaTable& pSelf);
    // The object's relay for the name, added when missing and pMissAdd holds; nullptr
    // for an unknown name, a missing control, or a missing relay not to be added.
    static LuaEventComponent* GetEventByEventName(engine::SceneObject* pGo,
                                                  const std::string& pEventName, bool pMissAdd);
};

}  // namespace Tessel
