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

    // A routine registering an embedding program's own classes with a state.
    using Registration = void (*)(script::LuaState& state);
    // Adds a routine that every later Bind calls after Tessel's own registrations, so a
    // host program's classes sit next to Tessel's (once per routine; main thread, before
    // the script host starts).
    static void AddRegistration(Registration routine);
};

}  // namespace Tessel
