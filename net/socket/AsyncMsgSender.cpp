#include "net/socket/AsyncMsgSender.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/TesselDebug.h"
#include "platform/net/BackgroundThreads.h"

namespace Tessel {
namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(1);

}  // namespace

AsyncMsgSender::AsyncMsgSender(ISocketClient& pClient)
    : shared_(std::make_shared<Shared>(pClient.View())) {
    std::weak_ptr<Shared> weak = shared_;
    net::StartBackgroundThread([shared = shared_] { SendLoop(shared); },
                               [weak] {
                                   if (auto shared = weak.lock())
                                       Stop(*shared);
                               });
}

AsyncMsgSender::~AsyncMsgSender() {
    Close();
}

void AsyncMsgSender::SendMsg(std::shared_ptr<IMsgPacket> packet) {
    {
        std::lock_guard guard(shared_->lock);
        shared_->sendQueue.push_back(std::move(packet));
    }
    shared_->queued.notify_one();
}

void AsyncMsgSender::Close() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->sendQueue.clear();
    }
    Stop(*shared_);
}

void AsyncMsgSender::Stop(Shared& shared) {
    shared.running.store(false);
    shared.queued.notify_one();
}

void AsyncMsgSender::SendLoop(const std::shared_ptr<Shared>& shared) {
    Batch batch;
    while (true) {
        {
            // Idle: wake on a new packet, or every millisecond to test `running`.
            std::unique_lock guard(shared->lock);
            if (shared->sendQueue.empty())
                shared->queued.wait_for(guard, kIdlePoll);
            if (!shared->running.load())
                return;
            batch.clear();
            batch.swap(shared->sendQueue);
        }
        if (!shared->running.load())
            return;
        if (!SendBatch(*shared, batch) && !shared->running.load())
            return;
    }
}

bool AsyncMsgSender::SendBatch(Shared& shared, Batch& batch) {
    while (!batch.empty()) {
        try {
            SendOne(shared, *batch.front());
        } catch (const std::exception& error) {
            TesselDebug::LogError(std::string(" send exception:") + error.what());
            return false;
        }
        batch.pop_front();
        if (!shared.running.load())
            return true;
    }
    return true;
}

void AsyncMsgSender::SendOne(const Shared& shared, IMsgPacket& packet) {
    packet.Serialize();
    const IMsgPacket::Bytes& buffer = packet.Buffer();
    if (buffer.empty()) {
        TesselDebug::Log("send_buf == null || send_buf.Length == 0");
        return;
    }
    const std::string socketType = std::to_string(shared.view->socketType());
    const std::shared_ptr<net::TcpSocket> socket = shared.view->GetSocket();
    if (!socket || !socket->Connected() || !shared.view->IsConnected())
        throw std::runtime_error(socketType + " cannot send due to connection lost");
    const std::size_t sent = socket->Send(buffer.data(), buffer.size());
    if (sent != buffer.size())
        throw std::runtime_error(socketType + " sended_cout not enough：" + std::to_string(sent) +
                                 "/" + std::to_string(buffer.size()));
}

}  // namespace Tessel
