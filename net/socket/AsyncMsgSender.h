#pragma once
// The sending worker of one connection: any thread queues packets; a background thread
// takes the whole queue at once and writes each packet as one frame, several frames per
// send call, to the socket the client had when the worker started. A failed send drops
// the rest of its batch. The packets queued and not yet written are bounded
// (MAX_QUEUED_BYTES of frames, MAX_QUEUED_PACKETS): a packet that does not fit is refused
// with a logged error. Close does not wait for the thread. A recording run journals each
// frame as it is queued; a replaying run checks it against the journal, with no thread.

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
    // Bounds of the packets waiting to be written, taken by each sender when it starts. A
    // packet is always accepted when nothing is waiting.
    static inline std::atomic<int> MAX_QUEUED_BYTES{16 * 1024 * 1024};
    static inline std::atomic<int> MAX_QUEUED_PACKETS{10000};

    // Starts the send thread at once, on the client's current socket.
    explicit AsyncMsgSender(ISocketClient& pClient);
    ~AsyncMsgSender() override;
    AsyncMsgSender(const AsyncMsgSender&) = delete;
    AsyncMsgSender& operator=(const AsyncMsgSender&) = delete;

    // Any thread. False when the packet was refused: the queue is full (logged as an
    // error: "send queue full") or the sender is closed.
    bool SendMsg(std::shared_ptr<IMsgPacket> packet);
    void Update() override {}
    // Discards queued packets; the thread ends after the packet it is writing, if any.
    void Close() override;

    int Version = 0;

  private:
    struct Shared {
        Shared(std::shared_ptr<net::TcpSocket> connection, int type);
        const std::shared_ptr<net::TcpSocket> socket;
        std::shared_ptr<SocketActivity> activity;  // may be null
        const int socketType;
        const std::size_t maxBytes;
        const std::size_t maxPackets;
        std::atomic<bool> running{true};
        std::mutex lock;
        std::condition_variable queued;
        std::deque<std::shared_ptr<IMsgPacket>> sendQueue;
        // Under `lock`: the queue and the batch being written, in frame bytes and packets.
        std::size_t queuedBytes = 0;
        std::size_t queuedPackets = 0;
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
    static void ThrowUnlessConnected(const Shared& shared);
    static void LogFailure(const std::exception_ptr& failure);
    void LogRefused(const IMsgPacket& packet) const;
    // Recording: journals the frame. Replaying: checks it against the journal and says
    // false (it is not sent).
    bool Journaled(IMsgPacket& packet) const;
    static void Stop(Shared& shared);

    std::shared_ptr<Shared> shared_;
};

}  // namespace Tessel
