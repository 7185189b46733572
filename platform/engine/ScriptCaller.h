#pragma once
// Where the running script called from: engine code below the script layer asks for the
// "file:line: " of the nearest calling script line, to put in front of a warning about
// what a script passed. The script layer installs the provider for its state.

#include <functional>
#include <string>

namespace engine {

// Installs the provider of `owner` (one at a time: the last installed wins). It is only
// asked on the thread that installed it.
void SetScriptCallerProvider(const void* owner, std::function<std::string()> provider);
// Removes the provider if `owner` installed the current one.
void ClearScriptCallerProvider(const void* owner);

// "file:line: " of the calling script line, or "" outside a script call or on another
// thread.
std::string ScriptCaller();

}  // namespace engine
