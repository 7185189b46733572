#pragma once
// The receiving worker of one connection: a background thread reads frames from the
// socket the client had when the worker started and queues them as packets; Update, on
// the main thread, hands at most MaxPacketNum of them per call to the client's packet
// handler, in arrival order. The queue is bounded (MAX_QUEUED_BYTES, MAX_QUEUED_PACKETS):
// while it is full the thread reads nothing, so TCP holds the peer back. Close does not
// wait for the thread; the thread keeps what it uses alive itself. A recording run
// journals each packet as Update takes it; a replaying run takes the journal's packets
// instead, with no thread.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "net/socket/IMsgPacket.h"
#include "net/socket/IMsgProcess.h"
#include "net/socket/ISocketClient.h"

namespace replay {
class Session;
}

namespace Tessel {

class AsyncMsgReceiver : public IMsgProcess {
  public:
    static constexpr int MaxPacketNum = 100;
    // Bounds of the packets received and not yet delivered (header bytes counted), taken
    // by each receiver when it starts. A frame is always queued when the queue is empty.
    static inline std::atomic<int> MAX_QUEUED_BYTES{16 * 1024 * 1024};
    static inline std::atomic<int> MAX_QUEUED_PACKETS{10000};

    // Starts the receive thread at once, on the client's current socket.
    explicit AsyncMsgReceiver(ISocketClient& pClient);
    ~AsyncMsgReceiver() override;
    AsyncMsgReceiver(const AsyncMsgReceiver&) = delete;
    AsyncMsgReceiver& operator=(const AsyncMsgReceiver&) = delete;

    // Main thread. A handler's error is logged ("ProcessReceiveQueue error:") and the
    // next packet delivered. Once the client is gone, packets are dropped.
    void Update() override;
    // Discards undelivered packets, wakes a blocked read and lets the thread end.
    void Close() override;
    // Packets received and not yet delivered.
    std::size_t Waiting() const;

    int Version = 0;

  private:
    struct Queued {
        std::shared_ptr<IMsgPacket> packet;
        std::size_t bytes = 0;    // header and payload, as counted against the bound
        std::uint64_t stamp = 0;  // when it arrived, for settling
    };
    // Shared with the receive thread, which holds it until it ends.
    struct Shared {
        Shared(std::shared_ptr<net::TcpSocket> connection, int type);
        const std::shared_ptr<net::TcpSocket> socket;
        std::shared_ptr<SocketActivity> activity;  // may be null
        const int socketType;
        const std::size_t maxBytes;
        const std::size_t maxPackets;
        std::atomic<bool> running{true};
        mutable std::mutex lock;
        std::condition_variable space;
        std::deque<Queued> receiveQueue;
        // Under `lock`: what is queued here and in the handler queue, not yet delivered.
        std::size_t queuedBytes = 0;
        std::size_t queuedPackets = 0;
        // Packets in receiveQueue, so that Update takes the lock only when there are any.
        std::atomic<std::size_t> received{0};

        // Under `lock`.
        bool Fits(std::size_t bytes) const;
    };

    static void ReceiveLoop(const std::shared_ptr<Shared>& shared);
    // Waits for room, then queues; false when the receiver was stopped meanwhile.
    static bool Queue(Shared& shared, Queued arrived);
    static void Stop(Shared& shared, bool discard);
    void TakeArrived();
    // Replaying: this frame's journaled packets of this socket type, in place of the thread.
    void TakeReplayed(replay::Session& session);
    void Record(replay::Session& session, const std::deque<Queued>& arrived) const;
    void Release(std::size_t bytes, std::size_t packets);

    std::shared_ptr<Shared> shared_;
    // The client's packet handler, copied: a handler may destroy the client it belongs to.
    const MsgHandlerFn handler_;
    std::weak_ptr<const void> client_;
    std::unique_ptr<std::deque<Queued>> handlerQueue;
};

}  // namespace Tessel
