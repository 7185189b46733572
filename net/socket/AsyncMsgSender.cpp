#include "net/socket/AsyncMsgSender.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/TesselDebug.h"
#include "platform/net/BackgroundThreads.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"

namespace Tessel {
namespace {

constexpr std::size_t kGatherFrames = 64;
constexpr std::size_t kGatherBytes = 64 * 1024;
constexpr std::size_t kJournalHeaderSize = 16;

std::size_t Limit(const std::atomic<int>& setting) {
    return static_cast<std::size_t>(std::max(setting.load(), 0));
}

}  // namespace

AsyncMsgSender::Shared::Shared(std::shared_ptr<net::TcpSocket> connection, int type)
    : socket(std::move(connection)),
      socketType(type),
      maxBytes(Limit(MAX_QUEUED_BYTES)),
      maxPackets(Limit(MAX_QUEUED_PACKETS)) {}

AsyncMsgSender::AsyncMsgSender(ISocketClient& pClient)
    : shared_(std::make_shared<Shared>(pClient.GetSocket(), pClient.GetClientType())) {
    shared_->activity = pClient.Activity();
    if (replay::Session::Replaying() != nullptr)
        return;  // what the game sends is checked against the journal instead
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

bool AsyncMsgSender::Journaled(IMsgPacket& packet) const {
    replay::Session* session = replay::Session::Current();
    if (session == nullptr)
        return true;
    const bool recording = session == replay::Session::Recording();
    if (!recording && replay::Session::Replaying() == nullptr)
        return true;  // replay went live
    packet.Serialize();
    // Split as a received frame is: the 16-byte header, then the rest.
    const IMsgPacket::Bytes& frame = packet.Buffer();
    const auto headerEnd = frame.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                               frame.size(), kJournalHeaderSize));
    const replay::SocketFrameEvent sent{
        shared_->socketType, {frame.begin(), headerEnd}, {headerEnd, frame.end()}};
    if (recording) {
        session->Add(replay::EventKind::SocketSent, sent.Encode());
        return true;
    }
    const auto socketType = shared_->socketType;
    session->Expect(
        replay::EventKind::SocketSent, sent.Encode(),
        [](const std::vector<std::uint8_t>& data) {
            return replay::SocketFrameEvent::Decode(data).Describe();
        },
        [socketType](const replay::JournalEvent& event) {
            return replay::SocketFrameEvent::Decode(event.data).socketType == socketType;
        });
    return false;
}

bool AsyncMsgSender::SendMsg(std::shared_ptr<IMsgPacket> packet) {
    if (!Journaled(*packet))
        return shared_->running.load();  // replaying: nothing goes out
    const std::size_t bytes = packet->SendFrameSize();
    Shared& shared = *shared_;
    bool fits = false;
    {
        std::lock_guard guard(shared.lock);
        if (!shared.running.load())
            return false;
        fits = shared.queuedPackets == 0 || (shared.queuedPackets < shared.maxPackets &&
                                             shared.queuedBytes + bytes <= shared.maxBytes);
        if (fits) {
            shared.queuedBytes += bytes;
            ++shared.queuedPackets;
            shared.sendQueue.push_back(packet);
        }
    }
    if (fits && shared.activity)
        shared.activity->Queued();
    if (!fits) {
        LogRefused(*packet);  // outside the lock: a log listener may send again
        return false;
    }
    shared.queued.notify_one();
    return true;
}

void AsyncMsgSender::LogRefused(const IMsgPacket& packet) const {
    TesselDebug::LogError(std::to_string(shared_->socketType) +
                          " send queue full, packet dropped: ExtId=" +
                          std::to_string(packet.Eid()) + ", CmdId=" + std::to_string(packet.Ttl()));
}

void AsyncMsgSender::Close() {
    {
        std::lock_guard guard(shared_->lock);
        shared_->sendQueue.clear();
        shared_->queuedBytes = shared_->queuedPackets = 0;
    }
    Stop(*shared_);
}

void AsyncMsgSender::Stop(Shared& shared) {
    {
        // Under the lock, so that a send thread between its test and its wait cannot miss it.
        std::lock_guard guard(shared.lock);
        shared.running.store(false);
    }
    shared.queued.notify_one();
}

void AsyncMsgSender::SendLoop(const std::shared_ptr<Shared>& shared) {
    Batch batch;
    while (true) {
        std::size_t batchBytes = 0;
        std::size_t batchPackets = 0;
        {
            // Idle: sleep until a packet is queued or the sender stops (both notify).
            std::unique_lock guard(shared->lock);
            shared->queued.wait(
                guard, [&] { return !shared->sendQueue.empty() || !shared->running.load(); });
            if (!shared->running.load())
                return;
            batch.swap(shared->sendQueue);
            // Everything counted is in the batch now.
            batchBytes = shared->queuedBytes;
            batchPackets = shared->queuedPackets;
        }
        if (!shared->running.load())
            return;
        // Counted as written before the bytes go, so that an answer is never seen first.
        if (shared->activity && batchPackets > 0)
            shared->activity->Writing();
        const bool sent = SendBatch(*shared, batch);
        if (shared->activity)
            shared->activity->Sent(batchPackets);
        // Written or abandoned, the batch leaves the count; a failed one is never sent.
        batch.clear();
        {
            std::lock_guard guard(shared->lock);
            if (shared->running.load()) {
                shared->queuedBytes -= batchBytes;
                shared->queuedPackets -= batchPackets;
            }
        }
        if (!sent && !shared->running.load())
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
            if (shared.running.load())  // a write that Close broke off is no error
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
    ThrowUnlessConnected(shared);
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
    ThrowUnlessConnected(shared);
    const std::size_t sent = shared.socket->Send(parts.data(), parts.size());
    if (sent != total)
        throw std::runtime_error(std::to_string(shared.socketType) + " sended_cout not enough：" +
                                 std::to_string(sent) + "/" + std::to_string(total));
}

void AsyncMsgSender::ThrowUnlessConnected(const Shared& shared) {
    // The socket turns unconnected when the client closes it (DisConnect, Destroy).
    if (!shared.socket || !shared.socket->Connected())
        throw std::runtime_error(std::to_string(shared.socketType) +
                                 " cannot send due to connection lost");
}

void AsyncMsgSender::LogFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        TesselDebug::LogError(std::string(" send exception:") + error.what());
    }
}

}  // namespace Tessel
