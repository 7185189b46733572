#include "net/socket/AsyncMsgReceiver.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <string>

#include "core/TesselDebug.h"
#include "net/socket/FrameReader.h"
#include "platform/net/BackgroundThreads.h"

namespace Tessel {
namespace {

// Thrown from inside a read once Close has asked the thread to stop.
struct Stopped {};

// Bytes taken from the socket per receive: dozens of small frames.
constexpr std::size_t kReadAhead = 64 * 1024;

}  // namespace

AsyncMsgReceiver::AsyncMsgReceiver(ISocketClient& pClient)
    : shared_(std::make_shared<Shared>(pClient.View())),
      socketClient(&pClient),
      handlerQueue(std::make_unique<std::deque<std::shared_ptr<IMsgPacket>>>()) {
    std::weak_ptr<Shared> weak = shared_;
    net::StartBackgroundThread([shared = shared_] { ReceiveLoop(shared); },
                               [weak] {
                                   if (auto shared = weak.lock())
                                       Interrupt(*shared);
                               });
}

AsyncMsgReceiver::~AsyncMsgReceiver() {
    Close();
}

void AsyncMsgReceiver::ReceiveLoop(const std::shared_ptr<Shared>& shared) {
    FrameReader reader(FrameReader::ReadAhead(
        [&shared](std::uint8_t* data, std::size_t size) {
            const std::shared_ptr<net::TcpSocket> socket = shared->view->GetSocket();
            if (!socket)
                throw std::runtime_error(std::to_string(shared->view->socketType()) +
                                         " receive without a socket");
            const std::size_t count = socket->Receive(data, size);
            if (!shared->running.load())
                throw Stopped();
            return count;
        },
        kReadAhead));
    try {
        while (shared->running.load()) {
            std::shared_ptr<IMsgPacket> packet = reader.ReadFrame();
            if (!packet)
                return;  // oversize: the socket is left as it is
            std::lock_guard guard(shared->lock);
            shared->receiveQueue.push_back(std::move(packet));
            shared->received.fetch_add(1, std::memory_order_release);
        }
    } catch (const Stopped&) {
    } catch (const std::exception& error) {
        TesselDebug::LogException(error);
    }
}

void AsyncMsgReceiver::Interrupt(Shared& shared) {
    shared.running.store(false);
    if (const auto socket = shared.view->GetSocket())
        socket->ShutdownReceive();
}

void AsyncMsgReceiver::Update() {
    if (!handlerQueue)
        return;
    if (shared_->received.load(std::memory_order_acquire) != 0) {
        // The lock is held only to take the whole queue; the packets move on outside it.
        std::deque<std::shared_ptr<IMsgPacket>> arrived;
        {
            std::lock_guard guard(shared_->lock);
            arrived.swap(shared_->receiveQueue);
            shared_->received.store(0, std::memory_order_relaxed);
        }
        if (handlerQueue->empty())
            handlerQueue->swap(arrived);
        else
            std::move(arrived.begin(), arrived.end(), std::back_inserter(*handlerQueue));
    }
    for (int delivered = 0; delivered < MaxPacketNum && handlerQueue && !handlerQueue->empty();
         ++delivered) {
        std::shared_ptr<IMsgPacket> packet = std::move(handlerQueue->front());
        handlerQueue->pop_front();
        if (socketClient == nullptr)
            continue;
        const MsgHandlerFn& handler = socketClient->MsgHandler();
        if (!handler)
            continue;
        try {
            handler(packet);  // may Close this receiver: the loop test sees it
        } catch (const std::exception& error) {
            TesselDebug::LogError("ProcessReceiveQueue error:" + TesselDebug::Describe(error));
        }
    }
}

std::size_t AsyncMsgReceiver::Waiting() const {
    if (!handlerQueue)
        return 0;
    std::lock_guard guard(shared_->lock);
    return handlerQueue->size() + shared_->receiveQueue.size();
}

void AsyncMsgReceiver::Close() {
    socketClient = nullptr;
    handlerQueue.reset();
    {
        std::lock_guard guard(shared_->lock);
        shared_->receiveQueue.clear();
        shared_->received.store(0, std::memory_order_relaxed);
    }
    Interrupt(*shared_);
}

}  // namespace Tessel
