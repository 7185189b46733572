#pragma once
// The sending worker of a connected client: any thread queues packets; a background
// thread takes the whole queue at once and writes each packet as one frame, several
// frames per send call. A failed send drops the rest of its batch. Close does not wait for the thread.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "net/socket/IMsgPacket.h"
#include "net/socket/IMsgProcess.h"
#include "net/socket/ISocketClient.h"

namespace Tessel {

class AsyncMsgSender : public IMsgProcess {
  public:
    // Starts the send thread at once.
    explicit AsyncMsgSender(ISocketClient& pClient);
    ~AsyncMsgSender() override;
    AsyncMsgSender(const AsyncMsgSender&) = delete;
    AsyncMsgSender& operator=(const AsyncMsgSender&) = delete;

    // Any thread.
    void SendMsg(std::shared_ptr<IMsgPacket> packet);
    void Update() override {}
    // Discards queued packets; the thread ends after the packet it is writing, if any.
    void Close() override;

    int Version = 0;

  private:
    struct Shared {
        explicit Shared(std::shared_ptr<const SocketClientView> client) : view(std::move(client)) {}
        std::atomic<bool> running{true};
        const std::shared_ptr<const SocketClientView> view;
        std::mutex lock;
        std::condition_variable queued;
        std::deque<std::shared_ptr<IMsgPacket>> sendQueue;
    };
    using Batch = std::deque<std::shared_ptr<IMsgPacket>>;

    static void SendLoop(const std::shared_ptr<Shared>& shared);
    // False when sending failed: the rest of the batch is abandoned.
    static bool SendBatch(Shared& shared, Batch& batch);
    // Serializes the packet; false when it has nothing to send. Throws when the
    // connection is lost.
    static bool Serialized(const Shared& shared, IMsgPacket& packet);
    // Writes the frames with one send call.
    static void Write(const Shared& shared, const std::vector<std::shared_ptr<IMsgPacket>>& frames);
    static void LogFailure(const std::exception_ptr& failure);
    static void Stop(Shared& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace Tessel
