#pragma once
// What one connection has in flight, for settling under the virtual clock: packets queued
// and not yet written, bytes being parsed, a write that the peer has not answered yet
// (busy until bytes come back or the quiet window passes) and a frame that arrived only
// in part (busy until its rest comes or the window passes). The sender and the receiver
// of the connection report to it from their threads.

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/engine/Settle.h"

namespace Tessel {

class SocketActivity final : public engine::SettleSource {
  public:
    explicit SocketActivity(int socketType) : name_("socket " + std::to_string(socketType)) {}

    // Main thread: a packet was queued for sending.
    void Queued() { unsent_.fetch_add(1, std::memory_order_acq_rel); }
    // Sender thread: a batch is about to be written; then its `packets` left the queue,
    // written or abandoned.
    void Writing();
    void Sent(std::size_t packets);
    // Receiver thread: every whole frame received so far has been queued; `partial` when
    // bytes of the next frame have arrived already. The thread is about to wait for bytes.
    void Waiting(bool partial);
    // Receiver thread: bytes arrived.
    void Arrived();

    // Main thread: the connection is closed; nothing of it is waited for any more.
    void Closed() { closed_.store(true, std::memory_order_release); }

    bool Busy(Clock::time_point now) const override;
    std::string Name() const override { return name_; }

  private:
    static std::int64_t Ticks(Clock::time_point at) { return at.time_since_epoch().count(); }

    const std::string name_;
    std::atomic<bool> closed_{false};
    std::atomic<std::int64_t> unsent_{0};
    std::atomic<std::uint64_t> writes_{0};      // batches begun
    std::atomic<std::uint64_t> writesDone_{0};  // batches whose bytes have all gone
    std::atomic<std::int64_t> writtenAt_{0};
    // The writes done when the last bytes arrived (bytes cannot answer a write still
    // going out), answered once those bytes are queued.
    std::atomic<std::uint64_t> seen_{0};
    std::atomic<std::uint64_t> answered_{0};
    std::atomic<bool> parsing_{false};
    std::atomic<bool> partial_{false};
    std::atomic<std::int64_t> arrivedAt_{0};
};

}  // namespace Tessel
