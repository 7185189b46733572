#include "bridge/CS2LuaCallbackHandle.h"

#include <utility>

namespace Tessel {

void CS2LuaCallbackHandle::SetLuaHandle(script::LuaFunction pHandle, script::LuaTable pSelf) {
    if (pHandle.empty()) {
        isAlive_ = false;
        luaHandle_ = {};
        luaTarger_ = {};
        return;
    }
    isAlive_ = true;
    pHandle.SetHolder(script::RefHolder::CallbackHandle);
    pSelf.SetHolder(script::RefHolder::CallbackHandle);
    luaHandle_ = std::move(pHandle);
    luaTarger_ = std::move(pSelf);
}

bool CS2LuaCallbackHandle::LuaEquals(const script::LuaFunction& pFunc,
                                     const script::LuaTable& pTable) const {
    return luaHandle_ == pFunc && luaTarger_ == pTable;
}

void CS2LuaCallbackHandle::Dispose() {
    isAlive_ = false;
    if (!luaHandle_.empty()) {
        luaHandle_.Release();
        luaHandle_ = {};
    }
    if (!luaTarger_.empty()) {
        luaTarger_.Release();
        luaTarger_ = {};
    }
}

}  // namespace Tessel
