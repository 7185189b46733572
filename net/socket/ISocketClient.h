#pragma once
// The socket client as its workers see it, on the main thread. A worker takes the
// socket of its connection when it starts and keeps that one: its threads never come
// back to the client, whose socket a later connection replaces.

#include <functional>
#include <memory>
#include <string>

#include "net/socket/IMsgPacket.h"
#include "net/socket/SocketActivity.h"
#include "net/socket/SocketStatus.h"
#include "platform/net/TcpSocket.h"
#include "platform/script/LuaRef.h"

namespace Tessel {

using MsgHandlerFn = std::function<void(const std::shared_ptr<IMsgPacket>& packet)>;
using ConnectCallback = std::function<void(int socketType, bool success)>;
using DisConnectCallback = std::function<void(int socketType)>;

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
    // The socket type, which starts the client's log lines.
    virtual int GetClientType() const = 0;
    // Expires when the client is destroyed: a worker that outlives its client tests it
    // before using the client again.
    virtual std::weak_ptr<const void> Lifetime() const = 0;
    // What the current connection has in flight, reported by its workers; none by default.
    virtual std::shared_ptr<SocketActivity> Activity() const { return nullptr; }
};

}  // namespace Tessel
