#pragma once
// The value-change event of a UI control: listeners called in the order added. A
// listener added while the event runs is called in the same run; one removed is not
// called any more. Equal callbacks (see engine::Callback) are separate listeners.

#include <cstddef>
#include <vector>

#include "platform/engine/Callback.h"

namespace engine::ui {

template <class... A>
class ChangeEvent {
  public:
    using Listener = Callback<void(A...)>;

    void AddListener(Listener listener) {
        if (listener)
            listeners_.push_back(std::move(listener));
    }
    // Removes the first listener equal to `listener`.
    void RemoveListener(const Listener& listener) {
        for (auto& held : listeners_)
            if (held && held == listener) {
                held = Listener();
                holes_ = true;
                break;
            }
        Compact();
    }
    void RemoveAllListeners() {
        for (auto& held : listeners_)
            held = Listener();
        holes_ = !listeners_.empty();
        Compact();
    }
    std::size_t listenerCount() const {
        std::size_t count = 0;
        for (const auto& held : listeners_)
            count += held ? 1 : 0;
        return count;
    }

    void Invoke(A... args) {
        ++depth_;
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            Listener listener = listeners_[i];  // the list may change under the call
            if (listener)
                listener(args...);
        }
        --depth_;
        Compact();
    }

  private:
    void Compact() {
        if (depth_ > 0 || !holes_)
            return;
        std::erase_if(listeners_, [](const Listener& held) { return !held; });
        holes_ = false;
    }

    std::vector<Listener> listeners_;
    int depth_ = 0;
    bool holes_ = false;
};

}  // namespace engine::ui
