#include "scriptui/TesselEventTrggerUtil.h"

#include "scriptui/LuaControlEvents.h"
#include "scriptui/LuaPointerEventTrigger.h"

namespace Tessel {

namespace {

template <class Relay>
LuaEventComponent* FindOrAdd(engine::SceneObject& object, bool missAdd) {
    if (auto* relay = object.GetComponent<Relay>())
        return relay;
    return missAdd ? object.AddComponent<Relay>() : nullptr;
}

// A control relay exists only beside its control.
template <class Relay>
LuaEventComponent* FindOrAddBesideControl(engine::SceneObject& object, bool missAdd) {
    if (auto* relay = object.GetComponent<Relay>())
        return relay;
    if (!object.GetComponent<typename Relay::ControlType>())
        return nullptr;
    return missAdd ? object.AddComponent<Relay>() : nullptr;
}

}  // namespace

LuaEventComponent* TesselEventTrggerUtil::GetEventByEventName(engine::SceneObject* pGo,
                                                              const std::string& pEventName,
                                                              bool pMissAdd) {
    if (!engine::IsAlive(pGo))
        return nullptr;
    engine::SceneObject& object = *pGo;
    if (LuaPointerEventTrigger::CheckEventName(pEventName))
        return FindOrAdd<LuaPointerEventTrigger>(object, pMissAdd);
    if (LuaDragEventTrigger::CheckEventName(pEventName))
        return FindOrAdd<LuaDragEventTrigger>(object, pMissAdd);
    if (LuaSliderEvent::CheckEventName(pEventName))
        return FindOrAddBesideControl<LuaSliderEvent>(object, pMissAdd);
    if (LuaToggleEvent::CheckEventName(pEventName))
        return FindOrAddBesideControl<LuaToggleEvent>(object, pMissAdd);
    if (LuaDropdownEvent::CheckEventName(pEventName))
        return FindOrAddBesideControl<LuaDropdownEvent>(object, pMissAdd);
    if (LuaInputFieldEvent::CheckEventName(pEventName))
        return FindOrAddBesideControl<LuaInputFieldEvent>(object, pMissAdd);
    if (LuaScrollbarEvent::CheckEventName(pEventName))
        return FindOrAddBesideControl<LuaScrollbarEvent>(object, pMissAdd);
    if (LuaScrollRectEvent::CheckEventName(pEventName))
        return FindOrAddBesideControl<LuaScrollRectEvent>(object, pMissAdd);
    return nullptr;
}

void TesselEventTrggerUtil::AddListener(engine::SceneObject* pGo, const std::string& pEventName,
                                        script::LuaFunction pHandle, script::LuaTable pSelf) {
    if (LuaEventComponent* relay = GetEventByEventName(pGo, pEventName, true))
        relay->AddListener(pEventName, std::move(pHandle), std::move(pSelf));
}

void TesselEventTrggerUtil::AddListener(engine::Component* pComp, const std::string& pEventName,
                                        script::LuaFunction pHandle, script::LuaTable pSelf) {
    if (engine::IsAlive(pComp))
        AddListener(&pComp->sceneObject(), pEventName, std::move(pHandle), std::move(pSelf));
}

void TesselEventTrggerUtil::RemoveListener(engine::SceneObject* pGo, const std::string& pEventName,
                                           const script::LuaFunction& pHandle,
                                           const script::LuaTable& pSelf) {
    if (LuaEventComponent* relay = GetEventByEventName(pGo, pEventName, false))
        relay->RemoveListener(pEventName, pHandle, pSelf);
}

void TesselEventTrggerUtil::RemoveListener(engine::Component* pComp, const std::string& pEventName,
                                           const script::LuaFunction& pHandle,
                                           const script::LuaTable& pSelf) {
    if (engine::IsAlive(pComp))
        RemoveListener(&pComp->sceneObject(), pEventName, pHandle, pSelf);
}

}  // namespace Tessel
