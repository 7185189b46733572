#pragma once
// A listener's handler slot: an immutable list of handlers that adding and removing
// replace by an atomic compare-and-swap, retried until it succeeds. A callback that runs
// while the list changes sees the old or the new list, never a torn one. Any thread.

#include <algorithm>
#include <atomic>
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
        const auto list = handlers_.load();
        return !list || list->empty();
    }
    // Runs every handler in the order added; an error raised by one leaves at once.
    void Run(const Args&... args) const {
        const auto list = handlers_.load();
        if (!list)
            return;
        for (const Handler& handler : *list)
            handler(args...);
    }

  private:
    using List = std::vector<Handler>;

    template <class Change>
    void Swap(Change change) {
        std::shared_ptr<const List> seen = handlers_.load();
        std::shared_ptr<const List> next;
        do {
            auto changed = seen ? std::make_shared<List>(*seen) : std::make_shared<List>();
            change(*changed);
            next = std::move(changed);
        } while (!handlers_.compare_exchange_weak(seen, next));
    }

    std::atomic<std::shared_ptr<const List>> handlers_;
};

}  // namespace ZendroSDK
