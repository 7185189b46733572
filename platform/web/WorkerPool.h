#pragma once
// A fixed set of worker threads running queued tasks in order of arrival. The
// destructor runs what is still queued, then joins the threads.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/engine/Settle.h"

namespace engine {

class WorkerPool {
  public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Any thread.
    void Post(std::function<void()> task);

  private:
    void Run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Tasks posted and not yet run.
    const std::shared_ptr<SettleCounter> settle_ = Settle::Counter("pool work", true);
    std::vector<std::thread> threads_;
};

}  // namespace engine
