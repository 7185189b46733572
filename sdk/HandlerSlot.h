#pragma once
// A listener's handler slot: an immutable list of handlers that adding and removing
// replace by an atomic compare-and-swap, retried until it succeeds. A callback that runs
// while the list changes sees the old or the new list, never a torn one. Any thread.
//
// The list is swapped with the shared_ptr atomic functions rather than
// std::atomic<std::shared_ptr>: libstdc++ 12's atomic<shared_ptr> reads the pointer
// under a lock bit that a load releases with relaxed order, a race with the next swap
// (ThreadSanitizer reports it).

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/Callback.h"

namespace ZendroSDK {

template <class... Args>
class HandlerSlot {
  public:
    using Handler = engine::Callback<void(Args...)>;

    HandlerSlot() = default;
    // An empty handler leaves the slot empty.
    explicit HandlerSlot(Handler first) { Add(std::move(first)); }

    void Add(Handler handler) {
        if (!handler)
            return;
        Swap([&](List& list) { list.push_back(handler); });
    }
    // Removes the last handler equal to `handler`, if any.
    void Remove(const Handler& handler) {
        Swap([&](List& list) {
            const auto found = std::find(list.rbegin(), list.rend(), handler);
            if (found != list.rend())
                list.erase(std::next(found).base());
        });
    }
    bool empty() const {
        const auto list = std::atomic_load(&handlers_);
        return !list || list->empty();
    }
    // Runs every handler in the order added; an error raised by one leaves at once.
    void Run(const Args&... args) const {
        const auto list = std::atomic_load(&handlers_);
        if (!list)
            return;
        for (const Handler& handler : *list)
            handler(args...);
    }

  private:
    using List = std::vector<Handler>;

    template <class Change>
    void Swap(Change change) {
        std::shared_ptr<const List> seen = std::atomic_load(&handlers_);
        std::shared_ptr<const List> next;
        do {
            auto changed = seen ? std::make_shared<List>(*seen) : std::make_shared<List>();
            change(*changed);
            next = std::move(changed);
        } while (!std::atomic_compare_exchange_weak(&handlers_, &seen, next));
    }

    std::shared_ptr<const List> handlers_;
};

}  // namespace ZendroSDK
