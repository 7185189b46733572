#include "net/socket/SocketActivity.h"

namespace Tessel {

void SocketActivity::Writing() {
    writtenAt_.store(Ticks(Clock::now()), std::memory_order_release);
    writes_.fetch_add(1, std::memory_order_acq_rel);
}

void SocketActivity::Sent(std::size_t packets) {
    writesDone_.store(writes_.load(std::memory_order_acquire), std::memory_order_release);
    unsent_.fetch_sub(static_cast<std::int64_t>(packets), std::memory_order_acq_rel);
}

void SocketActivity::Waiting(bool partial) {
    partial_.store(partial, std::memory_order_release);
    answered_.store(seen_.load(std::memory_order_acquire), std::memory_order_release);
    parsing_.store(false, std::memory_order_release);
}

void SocketActivity::Arrived() {
    parsing_.store(true, std::memory_order_release);
    arrivedAt_.store(Ticks(Clock::now()), std::memory_order_release);
    seen_.store(writesDone_.load(std::memory_order_acquire), std::memory_order_release);
}

bool SocketActivity::Busy(Clock::time_point now) const {
    if (closed_.load(std::memory_order_acquire))
        return false;
    if (unsent_.load(std::memory_order_acquire) > 0 || parsing_.load(std::memory_order_acquire))
        return true;
    const std::int64_t window =
        std::chrono::duration_cast<Clock::duration>(engine::Settle::QuietWindow()).count();
    const bool unanswered =
        writes_.load(std::memory_order_acquire) != answered_.load(std::memory_order_acquire);
    if (unanswered && Ticks(now) - writtenAt_.load(std::memory_order_acquire) < window)
        return true;
    return partial_.load(std::memory_order_acquire) &&
           Ticks(now) - arrivedAt_.load(std::memory_order_acquire) < window;
}

}  // namespace Tessel
