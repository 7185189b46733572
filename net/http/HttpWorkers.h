#pragma once
// The worker pool that runs the HTTP layer's decompression tasks, shared by every
// request of the process.

#include <functional>

namespace Tessel {

class HttpWorkers {
  public:
    static constexpr int kThreads = 2;
    // Any thread.
    static void Post(std::function<void()> task);
};

}  // namespace Tessel
