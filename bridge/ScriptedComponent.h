#pragma once
// A scene component whose behaviour is a script table. The table's hook functions are
// looked up once, when the table is bound (as ordinary field reads, so methods a
// class-style table inherits through __index count), and called with the table as
// receiver:
//   "onExable"      each time the component becomes enabled
//   "onDisable"     each time it becomes disabled (also before destruction)
//   "onUpdate"      every frame while enabled
//   "onFiexdUpdate" every physics step while enabled
//   "onDestroy"     once, when the component is destroyed
// A table with "onEnable" or "onFixedUpdate" but not the names above gets one warning.
// Errors raised by a hook go to the engine's handling of that callback. Derived
// components add hooks of their own by overriding the two virtual operations and
// calling the base first. Main thread only.

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/script/LuaRef.h"

class ScriptedComponent : public engine::Component {
  public:
    static constexpr const char* kTypeName = "ScriptedComponent";

    // Binds the behaviour table. Another table first clears everything held; the same
    // table again only fills the hooks that were missing.
    virtual void SetLuaTableCallback(script::LuaTable pTarget);
    // Releases every hook and the table.
    virtual void ClearLuaCallback();
    const script::LuaTable& GetLuaTable() const { return mLuaTarget; }

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void OnEnable() override { CallHook(mOnExable); }
    void OnDisable() override { CallHook(mOnDisable); }
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    // Calls `hook` with the table as its argument (none when there is no table).
    void CallHook(const script::LuaFunction& hook) const;
    // The table's function `key`, read as the hooks are (through __index); empty when it
    // is no function. An error raised by __index throws LuaException.
    static script::LuaFunction ReadFunction(const script::LuaTable& table, const char* key);
    void WarnOfUsualHookNames(const script::LuaTable& table) const;

    script::LuaTable mLuaTarget;
    script::LuaFunction mOnExable;
    script::LuaFunction mOnDisable;
    script::LuaFunction mOnUpdate;
    script::LuaFunction mOnFixedUpdate;
    script::LuaFunction mDestroy;
};
