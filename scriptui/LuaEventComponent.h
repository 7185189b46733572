#pragma once
// Base of the UI event relays: per event name, the script functions (each with an
// optional receiver table) registered on this object, held as callback handles.
//
// A pair is registered at most once per name. Removing a registration disposes its
// handle; the handle leaves the list at the next dispatch of that name. A dispatch
// walks the list by index, reading its length afresh at every step, so handles added
// during it are called in it and disposed ones are skipped. Destroying the relay
// disposes every handle, which also ends a dispatch under way. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bridge/CS2LuaCallbackHandle.h"
#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

class LuaEventComponent : public engine::Component {
  public:
    // Shared, so that a handle being called stays put while the list grows under it.
    using HandleList = std::vector<std::shared_ptr<CS2LuaCallbackHandle>>;

    void AddListener(const std::string& pEventName, script::LuaFunction pFunc,
                     script::LuaTable pTabel);
    void RemoveListener(const std::string& pEventName, const script::LuaFunction& pFunc,
                        const script::LuaTable& pTabel);
    // Whether this relay accepts the name; the base accepts none.
    virtual bool CheckEvent(const std::string& pEventName) const;
    // The list for the name, or nullptr when nothing was ever registered under it.
    HandleList* GetEventList(const std::string& pEventName);
    // The first handle in the list holding exactly this function and table, or nullptr.
    static CS2LuaCallbackHandle* FindHandle(const HandleList& list,
                                            const script::LuaFunction& pFunc,
                                            const script::LuaTable& pTabel);
    // Releases every handle of the list and empties it.
    static void DisposeHandle(HandleList& list);

    // Calls each live handle of the name with this relay's scene object and `value`.
    template <class V>
    void Handler(const std::string& pEventName, const V& value);

  protected:
    void OnDestroy() override;

  private:
    std::map<std::string, HandleList, std::less<>> mListenner;
};

template <class V>
void LuaEventComponent::Handler(const std::string& pEventName, const V& value) {
    HandleList* list = GetEventList(pEventName);
    if (!list)
        return;
    engine::SceneObject* object = &sceneObject();
    for (size_t i = 0; i < list->size();) {
        const std::shared_ptr<CS2LuaCallbackHandle> handle = (*list)[i];
        if (!handle->IsAlive()) {
            list->erase(list->begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        handle->Call(object, value);
        ++i;
    }
}

}  // namespace Tessel
