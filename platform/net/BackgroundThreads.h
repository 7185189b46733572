#pragma once
// Detached background threads that never keep the process alive, yet never outlive it
// silently: at exit every thread still running is asked to stop and awaited (up to a few
// seconds), so nothing a thread uses is torn down under it.

#include <cstddef>
#include <functional>

namespace net {

// Runs `body` on a new detached thread. `interrupt` (any thread) asks the body to end
// soon; it is called at process exit for threads still running. Both are destroyed
// before the thread is counted as ended.
void StartBackgroundThread(std::function<void()> body, std::function<void()> interrupt);

// Threads started here that have not ended yet.
std::size_t RunningBackgroundThreads();

}  // namespace net
