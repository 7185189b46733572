#pragma once
// The receiving worker of a connected client: a background thread reads frames from the
// client's socket and queues them as packets; Update, on the main thread, hands at most
// MaxPacketNum of them per call to the client's packet handler, in arrival order.
// Close does not wait for the thread; the thread keeps what it uses alive itself.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

#include "net/socket/IMsgPacket.h"
#include "net/socket/IMsgProcess.h"
#include "net/socket/ISocketClient.h"

namespace Tessel {

class AsyncMsgReceiver : public IMsgProcess {
  public:
    static constexpr int MaxPacketNum = 100;

    // Starts the receive thread at once.
    explicit AsyncMsgReceiver(ISocketClient& pClient);
    ~AsyncMsgReceiver() override;
    AsyncMsgReceiver(const AsyncMsgReceiver&) = delete;
    AsyncMsgReceiver& operator=(const AsyncMsgReceiver&) = delete;

    // Main thread. A handler's error is logged ("ProcessReceiveQueue error:") and the
    // next packet delivered.
    void Update() override;
    // Discards undelivered packets, wakes a blocked read and lets the thread end.
    void Close() override;
    // Packets received and not yet delivered.
    std::size_t Waiting() const;

    int Version = 0;

  private:
    // Shared with the receive thread, which holds it until it ends.
    struct Shared {
        explicit Shared(std::shared_ptr<const SocketClientView> client) : view(std::move(client)) {}
        std::atomic<bool> running{true};
        const std::shared_ptr<const SocketClientView> view;
        std::mutex lock;
        std::deque<std::shared_ptr<IMsgPacket>> receiveQueue;
        // Packets in receiveQueue, so that Update takes the lock only when there are any.
        std::atomic<std::size_t> received{0};
    };

    static void ReceiveLoop(const std::shared_ptr<Shared>& shared);
    static void Interrupt(Shared& shared);

    std::shared_ptr<Shared> shared_;
    ISocketClient* socketClient;
    std::unique_ptr<std::deque<std::shared_ptr<IMsgPacket>>> handlerQueue;
};

}  // namespace Tessel
