#include "platform/assets/LoadWorker.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/assets/ThreadPriority.h"
#include "platform/engine/Log.h"
#include "platform/engine/Settle.h"

namespace engine {
namespace {

class Worker {
  public:
    Worker() : thread_([this] { Run(); }) {}
    ~Worker() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }

    void Submit(std::shared_ptr<const std::atomic<int>> priority, LoadWorker::Job job) {
        settle_->Begin();
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({std::move(priority), std::move(job)});
        }
        wake_.notify_all();
    }

    void Drain() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    }

  private:
    struct Entry {
        std::shared_ptr<const std::atomic<int>> priority;
        LoadWorker::Job job;
    };

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty())
                return;  // stopping with nothing left
            auto next = std::max_element(queue_.begin(), queue_.end(), [](auto& a, auto& b) {
                return a.priority->load(std::memory_order_relaxed) <
                       b.priority->load(std::memory_order_relaxed);
            });
            LoadWorker::Job job = std::move(next->job);
            queue_.erase(next);
            busy_ = true;
            lock.unlock();
            RunGuarded(job);
            settle_->End();
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    static void RunGuarded(const LoadWorker::Job& job) {
        try {
            job();
        } catch (const std::exception& e) {
            Log::Exception(std::string("asset loader: ") + e.what(), "");
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::vector<Entry> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    // Jobs submitted and not yet run.
    const std::shared_ptr<SettleCounter> settle_ = Settle::Counter("bundle loads", true);
    std::thread thread_;  // last: starts after the rest is built
};

Worker& TheWorker() {
    static Worker worker;
    return worker;
}

}  // namespace

void LoadWorker::Submit(std::shared_ptr<const std::atomic<int>> priority, Job job) {
    TheWorker().Submit(std::move(priority), std::move(job));
}

void LoadWorker::Drain() {
    TheWorker().Drain();
}

void LoadWorker::Pace() {
    switch (BackgroundLoading::priority()) {
        case ThreadPriority::Low:
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            break;
        case ThreadPriority::BelowNormal:
            std::this_thread::yield();
            break;
        case ThreadPriority::Normal:
        case ThreadPriority::High:
            break;
    }
}

}  // namespace engine
