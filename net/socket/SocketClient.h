#pragma once
// One TCP connection to a game server. Connect returns at once: the connect runs on the
// I/O thread and its completion is handed to the main thread through MainThreadRun,
// carrying the attempt's number so that an abandoned attempt cannot disturb a newer one.
// While connected a sender and a receiver thread run on that connection's socket; Update
// delivers received packets to the packet handler. Every log line starts with the socket type. Main
// thread only, and MainThreadRun must exist while a client connects.
//
// A lost connection is not detected here: the status stays CONNECTED until the owner
// disconnects.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/CS2LuaCallbackHandle.h"
#include "net/socket/AsyncMsgReceiver.h"
#include "net/socket/AsyncMsgSender.h"
#include "net/socket/ISocketClient.h"
#include "platform/engine/Routine.h"

namespace Tessel {

class MainThreadRun;

class SocketClient : public ISocketClient {
  public:
    SocketClient(int socketType, MsgHandlerFn msgHandler);
    // Stops the workers and closes the socket without any notice.
    ~SocketClient() override;
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // A numeric IPv4 or IPv6 host. A port outside 0-65535 throws std::out_of_range.
    void Connect(const std::string& pHost, int pPort) override;
    void DisConnect() { Destroy(); }
    void Destroy();
    // Not implemented: closing goes through DisConnect or Destroy.
    void Disconnect() override;
    // Queued while CONNECTED, else dropped with a warning. False when dropped (also when
    // the send queue is full).
    bool SendMsg(std::shared_ptr<IMsgPacket> packet);
    void Update();
    // Replaying: hands the connect outcomes the journal holds for this frame to their
    // attempts (main thread, at the start of every frame).
    static void DeliverReplayedConnects();

    void SetConnectCallback(ConnectCallback callback) override;
    void SetDisConnectCallback(DisConnectCallback callback) override;
    void SetConnectCallback(script::LuaFunction function, script::LuaTable self) override;
    void SetDisConnectCallback(script::LuaFunction function, script::LuaTable self) override;

    std::shared_ptr<net::TcpSocket> GetSocket() const override { return socket; }
    int GetClientType() const override { return socketType; }
    const MsgHandlerFn& MsgHandler() const override { return msgHandler; }
    bool IsConnected() const override { return status == SocketStatus::CONNECTED; }
    SocketStatus Status() const override { return status; }
    std::weak_ptr<const void> Lifetime() const override { return self_; }
    std::shared_ptr<SocketActivity> Activity() const override { return activity_; }
    // Packets received and not yet handed to the packet handler.
    std::size_t WaitingPackets() const { return msgReceiver ? msgReceiver->Waiting() : 0; }

    // Attempt number: incremented by every connect attempt that creates a socket.
    int Version = 0;
    // Connect timeout in seconds.
    float monitorWait = 10.f;

  private:
    struct Attempt;
    struct ReplayedConnect;
    static std::vector<ReplayedConnect> replayedConnects_;
    // Where the I/O thread hands completions over; emptied when the client goes away.
    struct Handoff {
        std::mutex lock;
        MainThreadRun* run = nullptr;
    };

    void SetStatus(SocketStatus value);
    void StartMonitor(const std::shared_ptr<Attempt>& attempt);
    void OnMonitor(const std::shared_ptr<Attempt>& attempt);
    // Any thread: queues the completion routine on the main thread.
    static void CompletionEntry(const std::shared_ptr<Handoff>& handoff,
                                const std::weak_ptr<SocketClient*>& client,
                                const std::shared_ptr<Attempt>& attempt, const char* source);
    void AsyncConnectCallBack(const std::shared_ptr<Attempt>& attempt, const char* source);
    void SendConnectNotice(bool success);
    void CloseWorkers();
    std::string Tag() const { return std::to_string(socketType); }

    SocketStatus status = SocketStatus::DIS_CONNECT;
    const int socketType;
    // The current connection's socket; each worker keeps its own reference.
    std::shared_ptr<net::TcpSocket> socket;
    const MsgHandlerFn msgHandler;
    std::shared_ptr<AsyncMsgReceiver> msgReceiver;
    std::shared_ptr<AsyncMsgSender> msgSender;
    std::shared_ptr<SocketActivity> activity_;  // the current connection's
    ConnectCallback connectCallBack;
    DisConnectCallback disconnectCallback;
    CS2LuaCallbackHandle connectLuaHandler;
    CS2LuaCallbackHandle disconnectLuaHandler;
    // The current attempt's timeout check, stopped once the attempt is settled.
    engine::RoutineHandle monitor_;
    std::shared_ptr<Handoff> handoff_;
    // Expires with the client, so routines queued for it find it gone.
    std::shared_ptr<SocketClient*> self_;
};

}  // namespace Tessel
