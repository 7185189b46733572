/*
 * Keeps the script functions registered per event name. AddListener and RemoveListener first ask
 * CheckEvent, which derived relays override, and then work on the list for that name. Removal only
 * disposes a handle, and Handler erases it on a later walk, so indexes stay valid during a
 * dispatch.
 */
#include "scriptui/LuaEventComponent.h"

namespace Tessel {

bool LuaEventComponent::CheckEvent(const std::string&) const {
    return false;
}

LuaEventComponent::HandleList* LuaEventComponent::GetEventList(const std::string& pEventName) {
    // The returned pointer stays valid while other names are added, because std::map does not move
    // its elements.
    auto found = mListenner.find(pEventName);
    return found == mListenner.end() ? nullptr : &found->second;
}

CS2LuaCallbackHandle* LuaEventComponent::FindHandle(const HandleList& list,
                                                    const script::LuaFunction& pFunc,
                                                    const script::LuaTable& pTabel) {
    for (const auto& handle : list)
        if (handle->LuaEquals(pFunc, pTabel))
            return handle.get();
    return nullptr;
}

void LuaEventComponent::AddListener(const std::string& pEventName, script::LuaFunction pFunc,
                                    script::LuaTable pTabel) {
    if (!CheckEvent(pEventName))
        return;
    // Creates the list on first use; this comes after the name check, so refused names leave no
    // entry.
    HandleList& list = mListenner[pEventName];
    if (FindHandle(list, pFunc, pTabel))
        return;
    auto handle = std::make_shared<CS2LuaCallbackHandle>();
    handle->SetLuaHandle(std::move(pFunc), std::move(pTabel));
    list.push_back(std::move(handle));
}

void LuaEventComponent::RemoveListener(const std::string& pEventName,
                                       const script::LuaFunction& pFunc,
                                       const script::LuaTable& pTabel) {
    if (!CheckEvent(pEventName))
        return;
    // Looks the list up without creating one, so removing an unknown pair changes nothing.
    if (HandleList* list = GetEventList(pEventName))
        if (CS2LuaCallbackHandle* handle = FindHandle(*list, pFunc, pTabel))
            handle->Dispose();
}

void LuaEventComponent::DisposeHandle(HandleList& list) {
    // Disposal must come before clear: a running dispatch holds its own reference to a handle,
    // which clearing the list would not end.
    for (const auto& handle : list)
        handle->Dispose();
    list.clear();
}

void LuaEventComponent::OnDestroy() {
    // The lists are emptied but stay in the map, so a dispatch still walking one sees size 0 and
    // stops.
    for (auto& [name, list] : mListenner)
        DisposeHandle(list);
}

}  // namespace Tessel
