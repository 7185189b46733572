#pragma once
// Registers every script-visible class with a Lua state: the global classes first, then
// the engine's types (table Engine), then the classes of table Tessel. The script host
// calls Bind once, before the entry script runs, then BindDelegates.

namespace script {
class LuaState;
}

namespace Tessel {

class LuaBinder {
  public:
    LuaBinder() = delete;
    static void Bind(script::LuaState& state);
    // The callback constructors of table System (System.Action_int(fn [, self]) ...).
    static void BindDelegates(script::LuaState& state);
};

}  // namespace Tessel
