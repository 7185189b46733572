#include "net/socket/AsyncMsgSender.h"

#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/TesselDebug.h"
#include "platform/net/BackgroundThreads.h"

namespace Tessel {
namespace {

constexpr auto kIdlePoll = std::chrono::milliseconds(1);
constexpr std::size_t kGatherFrames = 64;
constexpr std::size_t kGatherBytes = 64 * 1024;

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
    // Serialized frames are written together, in one call, at most kGatherFrames or
    // about kGatherBytes at a time; an error is reported after what came before it went.
    std::vector<std::shared_ptr<IMsgPacket>> frames;
    std::size_t gathered = 0;
    std::exception_ptr failure;
    while (!batch.empty()) {
        try {
            if (Serialized(shared, *batch.front())) {
                gathered += batch.front()->Buffer().size();
                frames.push_back(std::move(batch.front()));
            }
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        batch.pop_front();
        const bool stopping = !shared.running.load();
        if (failure || stopping || batch.empty() || frames.size() == kGatherFrames ||
            gathered >= kGatherBytes) {
            try {
                Write(shared, frames);
            } catch (const std::exception&) {
                failure = std::current_exception();  // the earlier of the two
            }
            frames.clear();
            gathered = 0;
        }
        if (failure) {
            LogFailure(failure);
            return false;
        }
        if (stopping)
            return true;
    }
    return true;
}

bool AsyncMsgSender::Serialized(const Shared& shared, IMsgPacket& packet) {
    packet.Serialize();
    if (packet.Buffer().empty()) {
        TesselDebug::Log("send_buf == null || send_buf.Length == 0");
        return false;
    }
    const std::shared_ptr<net::TcpSocket> socket = shared.view->GetSocket();
    if (!socket || !socket->Connected() || !shared.view->IsConnected())
        throw std::runtime_error(std::to_string(shared.view->socketType()) +
                                 " cannot send due to connection lost");
    return true;
}

void AsyncMsgSender::Write(const Shared& shared,
                           const std::vector<std::shared_ptr<IMsgPacket>>& frames) {
    if (frames.empty())
        return;
    std::vector<iovec> parts;
    parts.reserve(frames.size());
    std::size_t total = 0;
    for (const auto& frame : frames) {
        const IMsgPacket::Bytes& buffer = frame->Buffer();
        parts.push_back({const_cast<std::uint8_t*>(buffer.data()), buffer.size()});
        total += buffer.size();
    }
    const std::string socketType = std::to_string(shared.view->socketType());
    const std::shared_ptr<net::TcpSocket> socket = shared.view->GetSocket();
    if (!socket || !socket->Connected() || !shared.view->IsConnected())
        throw std::runtime_error(socketType + " cannot send due to connection lost");
    const std::size_t sent = socket->Send(parts.data(), parts.size());
    if (sent != total)
        throw std::runtime_error(socketType + " sended_cout not enough：" + std::to_string(sent) +
                                 "/" + std::to_string(total));
}

void AsyncMsgSender::LogFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        TesselDebug::LogError(std::string(" send exception:") + error.what());
    }
}

}  // namespace Tessel
