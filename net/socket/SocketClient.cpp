#include "net/socket/SocketClient.h"

#include <asio/ip/address.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/MainThreadRun.h"
#include "core/TesselDebug.h"
#include "platform/engine/Settle.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"

namespace Tessel {
namespace {

// A name such as "localhost" or "example.org", as opposed to a mistyped address: it holds
// a letter and is no IPv6 attempt.
bool LooksLikeHostName(const std::string& host) {
    return host.find(':') == std::string::npos &&
           std::any_of(host.begin(), host.end(),
                       [](unsigned char c) { return std::isalpha(c) != 0; });
}

const char* TrueFalse(bool value) {
    return value ? "True" : "False";
}

std::string SecondsText(float seconds) {
    std::ostringstream text;
    text << seconds;
    return text.str();
}

}  // namespace

// One connect attempt. The I/O thread writes the outcome, then sets `completed`.
// Busy for settling until the outcome is known.
struct SocketClient::Attempt final : engine::SettleSource {
    Attempt(int number, std::shared_ptr<net::TcpSocket> attemptSocket, std::string tag)
        : version(number), socket(std::move(attemptSocket)), name(tag + " connect") {}
    bool Busy(Clock::time_point) const override {
        return !completed.load(std::memory_order_acquire);
    }
    std::string Name() const override { return "socket " + name; }
    const int version;
    // Weak: a pending timeout check must not keep a dropped socket's descriptor open.
    const std::weak_ptr<net::TcpSocket> socket;
    const std::string name;
    std::error_code error;
    std::atomic<bool> completed{false};
    bool reported = false;  // main thread: its connect notice has been sent
    // Replaying: the outcome comes from the journal; `replayedError` empty is connected.
    bool replayed = false;
    std::string replayedError;
};

// Replaying: the attempts waiting for their journaled outcome, oldest first (main thread).
struct SocketClient::ReplayedConnect {
    std::shared_ptr<Handoff> handoff;
    std::weak_ptr<SocketClient*> client;
    std::shared_ptr<Attempt> attempt;
    int socketType;
};
std::vector<SocketClient::ReplayedConnect> SocketClient::replayedConnects_;

SocketClient::SocketClient(int socketType, MsgHandlerFn msgHandler)
    : socketType(socketType),
      msgHandler(std::move(msgHandler)),
      handoff_(std::make_shared<Handoff>()),
      self_(std::make_shared<SocketClient*>(this)) {}

SocketClient::~SocketClient() {
    self_.reset();
    {
        std::lock_guard guard(handoff_->lock);
        handoff_->run = nullptr;
    }
    monitor_.Stop();
    CloseWorkers();
    if (socket)
        socket->Close();
    connectLuaHandler.Dispose();
    disconnectLuaHandler.Dispose();
}

void SocketClient::Connect(const std::string& pHost, int pPort) {
    if (Status() == SocketStatus::CONNECTING) {
        TesselDebug::LogWarning(Tag() + " Socket is connecting.");
        return;
    }
    if (Status() == SocketStatus::CONNECTED) {
        TesselDebug::LogWarning(Tag() + " Socket is already connected.");
        return;
    }
    std::error_code parseError;
    const asio::ip::address address = asio::ip::make_address(pHost, parseError);
    if (parseError) {
        TesselDebug::Log(Tag() + " IP or port Error " + pHost + ":" + std::to_string(pPort));
        if (LooksLikeHostName(pHost))
            TesselDebug::LogWarning(
                Tag() + " Connect takes only IP addresses, not the host name \"" + pHost +
                "\": resolve it first (socket.dns.toip of require "
                "\"socket.core\") and connect to the address");
        return;
    }
    if (pPort < 0 || pPort > 65535)
        throw std::out_of_range("port " + std::to_string(pPort) + " is outside 0-65535");
    const asio::ip::tcp::endpoint endpoint(address, static_cast<unsigned short>(pPort));

    Destroy();
    MainThreadRun* run = MainThreadRun::Instance();
    if (run == nullptr) {
        TesselDebug::LogError(Tag() + " Connecting error!\nno MainThreadRun to complete on");
        return;
    }
    TesselDebug::Log(std::string("===============> network connect IPV") +
                     (address.is_v6() ? "6" : "4"));
    const bool replayed = replay::Session::Replaying() != nullptr;
    try {
        if (!replayed)
            socket = net::TcpSocket::Open(endpoint);
    } catch (const std::system_error& error) {
        TesselDebug::LogError(Tag() + " Connecting error!\n" + error.what());
        return;
    }
    ++Version;
    SetStatus(SocketStatus::CONNECTING);
    TesselDebug::Log(Tag() + " connect,ip=" + pHost + ",port=" + std::to_string(pPort) +
                     ",verson=" + std::to_string(Version));
    {
        std::lock_guard guard(handoff_->lock);
        handoff_->run = run;
    }

    auto attempt = std::make_shared<Attempt>(Version, socket, Tag());
    if (replayed) {
        attempt->replayed = true;
        replayedConnects_.push_back({handoff_, self_, attempt, socketType});
        StartMonitor(attempt);
        return;
    }
    engine::Settle::Register(attempt);
    socket->BeginConnect(endpoint, [handoff = handoff_, client = std::weak_ptr(self_),
                                    attempt](const std::error_code& error) {
        attempt->error = error;
        // Under settling the outcome reaches the game at the start of the next frame; the
        // attempt stops being busy only together with that hand-over being queued.
        engine::Settle::Pass(
            [handoff, client, attempt] { CompletionEntry(handoff, client, attempt, "system"); },
            attempt->completed);
    });
    if (!attempt->completed.load(std::memory_order_acquire))
        StartMonitor(attempt);
}

void SocketClient::DeliverReplayedConnects() {
    replay::Session* session = replay::Session::Replaying();
    if (session == nullptr)
        return;
    while (const replay::JournalEvent* event = session->Take(replay::EventKind::SocketConnect)) {
        const auto outcome = replay::SocketConnectEvent::Decode(event->data);
        const auto waiting = std::find_if(
            replayedConnects_.begin(), replayedConnects_.end(), [&](const ReplayedConnect& entry) {
                return entry.socketType == outcome.socketType && !entry.client.expired() &&
                       !entry.attempt->reported;
            });
        if (waiting == replayedConnects_.end()) {
            session->Diverge(
                "the outcome of a connect of socket " + std::to_string(outcome.socketType),
                "no such connect in progress");
            return;
        }
        const ReplayedConnect entry = *waiting;
        replayedConnects_.erase(waiting);
        entry.attempt->replayedError = outcome.error;
        entry.attempt->completed.store(true, std::memory_order_release);
        CompletionEntry(entry.handoff, entry.client, entry.attempt, "system");
    }
    std::erase_if(replayedConnects_, [](const ReplayedConnect& entry) {
        return entry.client.expired() || entry.attempt->reported;
    });
}

void SocketClient::StartMonitor(const std::shared_ptr<Attempt>& attempt) {
    monitor_ = MainThreadRun::Instance()->WaitAndExecute(
        monitorWait, MainThreadRun::Action([client = std::weak_ptr(self_), attempt] {
            if (const auto self = client.lock())
                (*self)->OnMonitor(attempt);
        }));
}

void SocketClient::OnMonitor(const std::shared_ptr<Attempt>& attempt) {
    if (attempt->completed.load(std::memory_order_acquire))
        return;
    if (Status() == SocketStatus::CONNECTED || attempt->version != Version)
        return;
    TesselDebug::Log(Tag() + " targetSocket beginconnect time out, close it,version=" +
                     std::to_string(attempt->version));
    if (const auto attemptSocket = attempt->socket.lock())
        attemptSocket->Close();
    CompletionEntry(handoff_, self_, attempt, "monitor");
}

void SocketClient::CompletionEntry(const std::shared_ptr<Handoff>& handoff,
                                   const std::weak_ptr<SocketClient*>& client,
                                   const std::shared_ptr<Attempt>& attempt, const char* source) {
    std::lock_guard guard(handoff->lock);
    if (handoff->run == nullptr)
        return;  // the client is gone
    handoff->run->RunOnMainThread([client, attempt, source] {
        if (const auto self = client.lock())
            (*self)->AsyncConnectCallBack(attempt, source);
    });
}

void SocketClient::AsyncConnectCallBack(const std::shared_ptr<Attempt>& attempt,
                                        const char* source) {
    const int v = attempt->version;
    TesselDebug::Log(Tag() + " AsyncConnectCallBack call by " + source + SecondsText(monitorWait) +
                     ",connectingVersion=" + std::to_string(v));
    if (v != Version) {
        TesselDebug::Log(Tag() +
                         " Version has changed before this AsyncConnectCallBack,connecting=" +
                         std::to_string(v) + ",now=" + std::to_string(Version));
        return;
    }
    // A timed-out attempt completes a second time once its socket is closed; its
    // failure has already been reported.
    if (attempt->reported)
        return;
    attempt->reported = true;

    std::string error;
    if (!socket && !attempt->replayed)
        error = "the socket was closed";
    else if (!attempt->completed.load(std::memory_order_acquire))
        error = "the connect timed out";
    else if (attempt->replayed)
        error = attempt->replayedError;
    else if (attempt->error)
        error = attempt->error.message();
    else if (!socket->Connected())
        error = "not connected";
    // The outcome the I/O thread gave is outside input; a timeout is the game's own.
    if (replay::Session* session = replay::Session::Recording();
        session != nullptr && std::string_view(source) == "system")
        session->Add(replay::EventKind::SocketConnect,
                     replay::SocketConnectEvent{socketType, error}.Encode());
    if (error == "not connected") {
        TesselDebug::Log(Tag() + " AsyncConnectCallBack End:" + TrueFalse(false));
        Destroy();
        SendConnectNotice(false);
        return;
    }
    if (!error.empty()) {
        TesselDebug::LogError(Tag() + " Connecting error!\n" + error);
        Destroy();
        SendConnectNotice(false);
        return;
    }
    TesselDebug::Log(Tag() + " AsyncConnectCallBack End:" + TrueFalse(true));
    monitor_.Stop();
    activity_ = std::make_shared<SocketActivity>(socketType);
    if (!attempt->replayed)
        engine::Settle::Register(activity_);
    msgSender = std::make_shared<AsyncMsgSender>(*this);
    msgReceiver = std::make_shared<AsyncMsgReceiver>(*this);
    SetStatus(SocketStatus::CONNECTED);
    SendConnectNotice(true);
}

void SocketClient::SendConnectNotice(bool success) {
    TesselDebug::Log(Tag() + " Connect Success " + TrueFalse(success));
    if (connectCallBack)
        connectCallBack(socketType, success);
    connectLuaHandler.Call(socketType, success);
}

void SocketClient::SetStatus(SocketStatus value) {
    const SocketStatus previous = status;
    if (value == previous)
        return;
    status = value;
    TesselDebug::Log(Tag() + " status:" + SocketStatusName(value));
    if (previous != SocketStatus::CONNECTED)
        return;
    if (disconnectCallback)
        disconnectCallback(socketType);
    disconnectLuaHandler.Call(socketType);
}

void SocketClient::CloseWorkers() {
    if (activity_) {
        activity_->Closed();
        activity_.reset();
    }
    if (msgReceiver) {
        msgReceiver->Close();
        msgReceiver.reset();
    }
    if (msgSender) {
        msgSender->Close();
        msgSender.reset();
    }
}

void SocketClient::Destroy() {
    monitor_.Stop();
    CloseWorkers();
    if (socket) {
        socket->Close();
        socket.reset();
    }
    SetStatus(SocketStatus::DIS_CONNECT);
}

void SocketClient::Disconnect() {
    throw std::logic_error("SocketClient.Disconnect is not implemented; use DisConnect");
}

bool SocketClient::SendMsg(std::shared_ptr<IMsgPacket> packet) {
    if (!packet)
        return false;
    if (Status() == SocketStatus::CONNECTED && msgSender)
        return msgSender->SendMsg(std::move(packet));
    TesselDebug::LogWarning(
        Tag() + " DisConnect!!!  Dispose IMsgPacket====> ExtId=" + std::to_string(packet->Eid()) +
        ", CmdId=" + std::to_string(packet->Ttl()));
    return false;
}

void SocketClient::Update() {
    // Held here: a handler may disconnect, which drops the workers.
    if (const auto sender = msgSender)
        sender->Update();
    if (const auto receiver = msgReceiver)
        receiver->Update();
}

void SocketClient::SetConnectCallback(ConnectCallback callback) {
    connectCallBack = std::move(callback);
}
void SocketClient::SetDisConnectCallback(DisConnectCallback callback) {
    disconnectCallback = std::move(callback);
}
void SocketClient::SetConnectCallback(script::LuaFunction function, script::LuaTable self) {
    connectLuaHandler.SetLuaHandle(std::move(function), std::move(self));
}
void SocketClient::SetDisConnectCallback(script::LuaFunction function, script::LuaTable self) {
    disconnectLuaHandler.SetLuaHandle(std::move(function), std::move(self));
}

}  // namespace Tessel
