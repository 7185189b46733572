#pragma once
// The one holder of a script callback: a function and, optionally, the table passed as
// its first argument (a method-style callback). It owns both handles, shields its
// caller from script errors and releases both when disposed. Main thread only.

#include <exception>

#include "core/TesselDebug.h"
#include "platform/script/LuaRef.h"

namespace Tessel {

class CS2LuaCallbackHandle {
  public:
    // True from a SetLuaHandle with a function until Dispose.
    bool IsAlive() const { return isAlive_; }

    // Arms the handle. An empty function leaves it not alive and holding nothing (the
    // table is not kept). Handles held before are dropped, not released.
    void SetLuaHandle(script::LuaFunction pHandle, script::LuaTable pSelf = {});

    // Whether this handle holds exactly this function and this table.
    bool LuaEquals(const script::LuaFunction& pFunc, const script::LuaTable& pTable) const;

    // Calls the function (with the table first when there is one); results are dropped.
    // A script error, or an argument that does not convert, is logged and swallowed.
    template <class... A>
    void Call(const A&... args) const {
        try {
            if (luaTarger_.empty())
                luaHandle_.TryCall(args...);
            else
                luaHandle_.TryCall(luaTarger_, args...);
        } catch (const std::exception& error) {
            TesselDebug::LogException(error);
        }
    }

    // Not alive; releases the function, then the table.
    void Dispose();

    const script::LuaFunction& luaHandle() const { return luaHandle_; }
    const script::LuaTable& luaTarger() const { return luaTarger_; }

  private:
    script::LuaFunction luaHandle_;
    script::LuaTable luaTarger_;
    bool isAlive_ = false;
};

}  // namespace Tessel
