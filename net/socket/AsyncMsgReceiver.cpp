#include "net/socket/AsyncMsgReceiver.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/TesselDebug.h"
#include "net/socket/ByteMsgPacket.h"
#include "net/socket/FrameReader.h"
#include "platform/engine/Settle.h"
#include "platform/net/BackgroundThreads.h"
#include "platform/replay/Events.h"
#include "platform/replay/Session.h"

namespace Tessel {
namespace {

// Thrown from inside a read once Close has asked the thread to stop.
struct Stopped {};

// Bytes taken from the socket per receive: dozens of small frames.
constexpr std::size_t kReadAhead = 64 * 1024;

std::size_t Limit(const std::atomic<int>& setting) {
    return static_cast<std::size_t>(std::max(setting.load(), 0));
}

// The 16-byte little-endian header the packet was parsed from.
std::vector<std::uint8_t> HeaderOf(const IMsgPacket& packet) {
    std::vector<std::uint8_t> header;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    put(packet.Size(), 4);
    put(packet.Oid(), 4);
    put(packet.Eid(), 4);
    put(packet.Type(), 2);
    put(packet.Ttl(), 1);
    put(packet.Flag(), 1);
    return header;
}

}  // namespace

AsyncMsgReceiver::Shared::Shared(std::shared_ptr<net::TcpSocket> connection, int type)
    : socket(std::move(connection)),
      socketType(type),
      maxBytes(Limit(MAX_QUEUED_BYTES)),
      maxPackets(Limit(MAX_QUEUED_PACKETS)) {}

bool AsyncMsgReceiver::Shared::Fits(std::size_t bytes) const {
    return queuedPackets == 0 || (queuedPackets < maxPackets && queuedBytes + bytes <= maxBytes);
}

AsyncMsgReceiver::AsyncMsgReceiver(ISocketClient& pClient)
    : shared_(std::make_shared<Shared>(pClient.GetSocket(), pClient.GetClientType())),
      handler_(pClient.MsgHandler()),
      client_(pClient.Lifetime()),
      handlerQueue(std::make_unique<std::deque<Queued>>()) {
    shared_->activity = pClient.Activity();
    if (replay::Session::Replaying() != nullptr)
        return;  // the journal brings the packets
    std::weak_ptr<Shared> weak = shared_;
    net::StartBackgroundThread([shared = shared_] { ReceiveLoop(shared); },
                               [weak] {
                                   if (auto shared = weak.lock())
                                       Stop(*shared, false);
                               });
}

AsyncMsgReceiver::~AsyncMsgReceiver() {
    Close();
}

void AsyncMsgReceiver::ReceiveLoop(const std::shared_ptr<Shared>& shared) {
    try {
        if (!shared->socket)
            throw std::runtime_error(std::to_string(shared->socketType) +
                                     " receive without a socket");
        // The read-ahead buffer is empty whenever it receives: bytes received beyond the
        // frames queued belong to a frame that has arrived in part.
        std::uint64_t received = 0;
        std::uint64_t queued = 0;
        SocketActivity* activity = shared->activity.get();
        FrameReader reader(FrameReader::ReadAhead(
            [&](std::uint8_t* data, std::size_t size) {
                if (activity)
                    activity->Waiting(received > queued);
                const std::size_t count = shared->socket->Receive(data, size);
                if (!shared->running.load())
                    throw Stopped();
                if (activity)
                    activity->Arrived();
                received += count;
                return count;
            },
            kReadAhead));
        while (shared->running.load()) {
            std::shared_ptr<IMsgPacket> packet = reader.ReadFrame();
            if (!packet)
                return;  // oversize: the socket is left as it is
            const std::size_t bytes = reader.HeaderSize() + packet->Buffer().size();
            if (!Queue(*shared, {std::move(packet), bytes, engine::Settle::Stamp()}))
                return;
            queued += bytes;
        }
    } catch (const Stopped&) {
    } catch (const std::exception& error) {
        if (shared->running.load())  // a read that Close broke off is no error
            TesselDebug::LogException(error);
    }
}

bool AsyncMsgReceiver::Queue(Shared& shared, Queued arrived) {
    std::unique_lock guard(shared.lock);
    shared.space.wait(guard, [&] { return !shared.running.load() || shared.Fits(arrived.bytes); });
    if (!shared.running.load())
        return false;
    shared.queuedBytes += arrived.bytes;
    ++shared.queuedPackets;
    shared.receiveQueue.push_back(std::move(arrived));
    shared.received.fetch_add(1, std::memory_order_release);
    return true;
}

void AsyncMsgReceiver::Stop(Shared& shared, bool discard) {
    {
        std::lock_guard guard(shared.lock);
        shared.running.store(false);
        if (discard) {
            shared.receiveQueue.clear();
            shared.received.store(0, std::memory_order_relaxed);
            shared.queuedBytes = shared.queuedPackets = 0;
        }
    }
    shared.space.notify_all();
    if (shared.socket)
        shared.socket->ShutdownReceive();
}

void AsyncMsgReceiver::TakeReplayed(replay::Session& session) {
    const auto socketType = shared_->socketType;
    const auto ofThisSocket = [socketType](const replay::JournalEvent& event) {
        return replay::SocketFrameEvent::Decode(event.data).socketType == socketType;
    };
    while (const replay::JournalEvent* event =
               session.Take(replay::EventKind::SocketReceived, ofThisSocket)) {
        replay::SocketFrameEvent frame = replay::SocketFrameEvent::Decode(event->data);
        std::shared_ptr<IMsgPacket> packet = ByteMsgPacket::GetInstance();
        packet->parseHead(frame.header);
        const std::size_t bytes = frame.header.size() + frame.payload.size();
        packet->SetBuffer(std::move(frame.payload));
        {
            std::lock_guard guard(shared_->lock);  // counted as a received packet is
            shared_->queuedBytes += bytes;
            ++shared_->queuedPackets;
        }
        handlerQueue->push_back({std::move(packet), bytes, 0});
    }
}

void AsyncMsgReceiver::Record(replay::Session& session, const std::deque<Queued>& arrived) const {
    for (const Queued& entry : arrived)
        session.Add(replay::EventKind::SocketReceived,
                    replay::SocketFrameEvent{shared_->socketType, HeaderOf(*entry.packet),
                                             entry.packet->Buffer()}
                        .Encode());
}

void AsyncMsgReceiver::TakeArrived() {
    if (replay::Session* session = replay::Session::Replaying()) {
        TakeReplayed(*session);
        return;
    }
    if (shared_->received.load(std::memory_order_acquire) == 0)
        return;
    // The lock is held only to take the whole queue; the packets move on outside it.
    std::deque<Queued> arrived;
    {
        std::lock_guard guard(shared_->lock);
        // Under settling, packets that arrived while this frame ran wait for the next.
        auto& queue = shared_->receiveQueue;
        const auto visible = std::find_if(queue.begin(), queue.end(), [](const Queued& entry) {
            return !engine::Settle::Visible(entry.stamp);
        });
        if (visible == queue.end()) {
            arrived.swap(queue);
        } else {
            arrived.assign(std::make_move_iterator(queue.begin()),
                           std::make_move_iterator(visible));
            queue.erase(queue.begin(), visible);
        }
        shared_->received.store(queue.size(), std::memory_order_relaxed);
    }
    // What the game is handed from here on is journaled in the frame it is handed over.
    if (replay::Session* session = replay::Session::Recording())
        Record(*session, arrived);
    if (handlerQueue->empty())
        handlerQueue->swap(arrived);
    else
        std::move(arrived.begin(), arrived.end(), std::back_inserter(*handlerQueue));
}

void AsyncMsgReceiver::Release(std::size_t bytes, std::size_t packets) {
    if (packets == 0)
        return;
    {
        std::lock_guard guard(shared_->lock);
        if (!shared_->running.load())
            return;  // Close has discarded the counts
        shared_->queuedBytes -= bytes;
        shared_->queuedPackets -= packets;
    }
    shared_->space.notify_all();
}

void AsyncMsgReceiver::Update() {
    if (!handlerQueue)
        return;
    TakeArrived();
    std::size_t freedBytes = 0;
    std::size_t freedPackets = 0;
    for (int delivered = 0; delivered < MaxPacketNum && handlerQueue && !handlerQueue->empty();
         ++delivered) {
        Queued next = std::move(handlerQueue->front());
        handlerQueue->pop_front();
        freedBytes += next.bytes;
        ++freedPackets;
        if (client_.expired() || !handler_)
            continue;
        const std::shared_ptr<IMsgPacket>& packet = next.packet;
        const MsgHandlerFn& handler = handler_;
        try {
            handler(packet);  // may Close this receiver: the loop test sees it
        } catch (const std::exception& error) {
            TesselDebug::LogError("ProcessReceiveQueue error:" + TesselDebug::Describe(error));
        }
    }
    Release(freedBytes, freedPackets);
}

std::size_t AsyncMsgReceiver::Waiting() const {
    if (!handlerQueue)
        return 0;
    std::lock_guard guard(shared_->lock);
    return handlerQueue->size() + shared_->receiveQueue.size();
}

void AsyncMsgReceiver::Close() {
    client_.reset();
    handlerQueue.reset();
    Stop(*shared_, true);
}

}  // namespace Tessel
