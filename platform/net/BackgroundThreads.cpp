#include "platform/net/BackgroundThreads.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/engine/Log.h"

namespace net {
namespace {

class Registry {
  public:
    Registry() {
        // The threads log; building the log's statics first makes them outlive this one.
        const engine::Log::Handler probe(
            [](const std::string&, const std::string&, engine::LogSeverity) {});
        engine::Log::Subscribe(probe);
        engine::Log::Unsubscribe(probe);
    }

    ~Registry() {
        std::vector<std::function<void()>> interrupts;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [id, interrupt] : interrupts_)
                interrupts.push_back(interrupt);
        }
        for (const auto& interrupt : interrupts)
            interrupt();
        std::unique_lock lock(mutex_);
        ended_.wait_for(lock, std::chrono::seconds(5), [this] { return running_ == 0; });
    }

    std::uint64_t Add(std::function<void()> interrupt) {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = nextId_++;
        interrupts_.emplace(id, std::move(interrupt));
        ++running_;
        return id;
    }

    void Remove(std::uint64_t id) {
        std::function<void()> interrupt;
        {
            std::lock_guard lock(mutex_);
            auto found = interrupts_.find(id);
            interrupt = std::move(found->second);
            interrupts_.erase(found);
        }
        interrupt = nullptr;  // destroyed outside the lock
        std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_all();
    }

    std::size_t Running() {
        std::lock_guard lock(mutex_);
        return running_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    std::map<std::uint64_t, std::function<void()>> interrupts_;
    std::uint64_t nextId_ = 0;
    std::size_t running_ = 0;
};

Registry& Threads() {
    static Registry registry;
    return registry;
}

}  // namespace

void StartBackgroundThread(std::function<void()> body, std::function<void()> interrupt) {
    Registry& registry = Threads();
    const std::uint64_t id = registry.Add(std::move(interrupt));
    std::thread([&registry, id, body = std::move(body)]() mutable {
        body();
        body = nullptr;
        registry.Remove(id);
    }).detach();
}

std::size_t RunningBackgroundThreads() {
    return Threads().Running();
}

}  // namespace net
