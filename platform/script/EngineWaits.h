#pragma once
// The engine-wait functions of the scripts, hosted on a component whose routines do
// the waiting:
//   WaitForSeconds(s)     inside a coroutine: resume after s seconds of game time
//   WaitForFixedUpdate()  ... after the next fixed step
//   WaitForEndOfFrame()   ... at the end of the current frame
//   Yield(x)              ... next frame; when x is an engine::AsyncOperation, once done
//   StartCoroutine(fn, ...)  runs fn(...) as a coroutine driven by the host; returns it
//   WrapLuaCoroutine(fn)  the coroutine for fn, not started (StartCoroutine(co, ...) starts it)
//   StopCoroutine(co)     stops it: its pending wait is dropped and it is never resumed
// A wait outside a coroutine raises "<name> must be called inside a coroutine". An error
// inside a coroutine ends that coroutine and is logged at exception severity. The waits
// end with the host component.

#include "platform/engine/Component.h"

namespace script {

class LuaState;

// Registers the wait functions with `host` as the component that runs their routines.
// Call before LuaState::Start (the base script runtime/Coroutines.lua builds the
// script-visible functions on top of them).
void RegisterEngineWaits(LuaState& state, engine::Component& host);

}  // namespace script
