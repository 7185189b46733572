#pragma once
// Process-wide instance of a plain class, created on first use from any thread.

#include <atomic>
#include <mutex>

namespace Tessel {

template <class T>
class Singleton {
  public:
    // Creates the instance on first use. Creation is locked per type and checked again
    // under the lock, so racing threads get one object. A throwing constructor leaves no
    // instance behind; the next call tries again.
    static T& Instance() {
        if (T* instance = instance_.load(std::memory_order_acquire))
            return *instance;
        std::lock_guard lock(lock_);
        T* instance = instance_.load(std::memory_order_relaxed);
        if (!instance) {
            instance = new T();
            instance_.store(instance, std::memory_order_release);
        }
        return *instance;
    }

    static bool Exists() { return instance_.load(std::memory_order_acquire) != nullptr; }

  protected:
    Singleton() = default;

  private:
    // The instance lives until the process ends: it is never deleted or reset.
    static inline std::mutex lock_;
    static inline std::atomic<T*> instance_{nullptr};
};

}  // namespace Tessel
