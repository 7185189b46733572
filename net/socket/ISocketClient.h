#pragma once
// The socket client as its workers see it. Members marked "any thread" are what the
// worker threads use; the rest belong to the main thread.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/socket/IMsgPacket.h"
#include "net/socket/SocketStatus.h"
#include "platform/net/TcpSocket.h"
#include "platform/script/LuaRef.h"

namespace Tessel {

using MsgHandlerFn = std::function<void(const std::shared_ptr<IMsgPacket>& packet)>;
using ConnectCallback = std::function<void(int socketType, bool success)>;
using DisConnectCallback = std::function<void(int socketType)>;

// The part of a client that outlives it for as long as a worker thread holds it: the
// current socket (behind its own lock, held only to copy the reference) and the status.
class SocketClientView {
  public:
    explicit SocketClientView(int socketType) : socketType_(socketType) {}

    int socketType() const { return socketType_; }
    std::shared_ptr<net::TcpSocket> GetSocket() const {
        std::lock_guard guard(socketLock_);
        return socket_;
    }
    void SetSocket(std::shared_ptr<net::TcpSocket> socket) {
        std::lock_guard guard(socketLock_);
        socket_.swap(socket);  // the previous one is released with the parameter, unlocked
    }
    SocketStatus Status() const { return status_.load(); }
    void SetStatus(SocketStatus status) { status_.store(status); }
    bool IsConnected() const { return Status() == SocketStatus::CONNECTED; }

  private:
    const int socketType_;
    mutable std::mutex socketLock_;
    std::shared_ptr<net::TcpSocket> socket_;
    std::atomic<SocketStatus> status_{SocketStatus::DIS_CONNECT};
};

class ISocketClient {
  public:
    virtual ~ISocketClient() = default;

    virtual bool IsConnected() const = 0;
    virtual SocketStatus Status() const = 0;
    virtual void Connect(const std::string& host, int port) = 0;
    virtual const MsgHandlerFn& MsgHandler() const = 0;
    virtual void Disconnect() = 0;
    virtual std::shared_ptr<net::TcpSocket> GetSocket() const = 0;
    virtual void SetConnectCallback(ConnectCallback callback) = 0;
    virtual void SetDisConnectCallback(DisConnectCallback callback) = 0;
    virtual void SetConnectCallback(script::LuaFunction function, script::LuaTable self) = 0;
    virtual void SetDisConnectCallback(script::LuaFunction function, script::LuaTable self) = 0;
    // Any thread: the view a worker thread keeps while it runs.
    virtual std::shared_ptr<const SocketClientView> View() const = 0;
};

}  // namespace Tessel
