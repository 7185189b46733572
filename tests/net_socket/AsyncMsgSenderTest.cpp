// The sender worker on its own, with a client view that has no connection: what a
// failed send drops and what Close discards.

#include "net/socket/AsyncMsgSender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "net/socket/ByteMsgPacket.h"
#include "platform/net/BackgroundThreads.h"
#include "tests/net_socket/SocketFixture.h"

namespace Tessel::testing {
namespace {

// A client that never connects.
class OfflineClient : public ISocketClient {
  public:
    bool IsConnected() const override { return false; }
    SocketStatus Status() const override { return SocketStatus::DIS_CONNECT; }
    void Connect(const std::string&, int) override {}
    const MsgHandlerFn& MsgHandler() const override { return handler_; }
    void Disconnect() override {}
    std::shared_ptr<net::TcpSocket> GetSocket() const override { return nullptr; }
    void SetConnectCallback(ConnectCallback) override {}
    void SetDisConnectCallback(DisConnectCallback) override {}
    void SetConnectCallback(script::LuaFunction, script::LuaTable) override {}
    void SetDisConnectCallback(script::LuaFunction, script::LuaTable) override {}
    // Shared ownership lets a holder keep the view beyond the life of this client.
    std::shared_ptr<const SocketClientView> View() const override { return view_; }

  private:
    MsgHandlerFn handler_;
    std::shared_ptr<SocketClientView> view_ = std::make_shared<SocketClientView>(4);
};

// A packet that counts its serialisations; a gate packet holds the send thread inside
// Serialize until opened, and serialises to nothing.
class ProbePacket : public ByteMsgPacket {
  public:
    explicit ProbePacket(bool gate = false) : gate_(gate) {}

    // Runs on the send thread. The gate branch returns without building a buffer, so the sender
    // finds nothing to send and goes on; the other branch counts first, so a packet is counted
    // even if the base class throws.
    void Serialize() override {
        if (gate_) {
            std::unique_lock lock(mutex_);
            entered_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            return;
        }
        ++serialized;
        ByteMsgPacket::Serialize();
    }
    // Returns at once if the send thread is already inside, since entered_ stays true; open_
    // likewise keeps an early Open from being lost.
    void WaitEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

    // Atomic because the send thread increments it while the test thread polls it.
    std::atomic<int> serialized{0};

  private:
    const bool gate_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

class AsyncMsgSenderTest : public SocketTest {
  protected:
    static constexpr const char* kLost = " send exception:4 cannot send due to connection lost";

    OfflineClient client_;
};

TEST_F(AsyncMsgSenderTest, AFailedSendDropsTheRestOfItsBatch) {
    AsyncMsgSender sender(client_);
    auto gate = std::make_shared<ProbePacket>(true);
    sender.SendMsg(gate);
    // Once the thread is held here, packets sent next have to queue up behind the gate, which
    // makes the batch predictable.
    gate->WaitEntered();
    std::vector<std::shared_ptr<ProbePacket>> batch;
    for (int i = 0; i < 3; ++i) {
        batch.push_back(std::make_shared<ProbePacket>());
        sender.SendMsg(batch.back());
    }
    gate->Open();  // the three are taken together as the next batch
    ASSERT_TRUE(WaitUntil([&] { return Count(engine::LogSeverity::Error, kLost) == 1; }));
    // The gate's empty buffer is logged as information, not as an error, and does not stop the
    // worker.
    EXPECT_EQ(Count(engine::LogSeverity::Info, "send_buf == null || send_buf.Length == 0"), 1);

    // Shows that the failure cost the rest of that batch but not the worker: a later packet is
    // serialised and fails with an error of its own.
    auto next = std::make_shared<ProbePacket>();
    sender.SendMsg(next);
    ASSERT_TRUE(WaitUntil([&] { return next->serialized == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return Count(engine::LogSeverity::Error, kLost) == 2; }));
    // The first packet was serialised before its send failed; the two behind it were dropped
    // before serialising.
    EXPECT_EQ(batch[0]->serialized, 1);
    EXPECT_EQ(batch[1]->serialized, 0);
    EXPECT_EQ(batch[2]->serialized, 0);
}

TEST_F(AsyncMsgSenderTest, CloseDiscardsQueuedPackets) {
    auto sender = std::make_unique<AsyncMsgSender>(client_);
    auto gate = std::make_shared<ProbePacket>(true);
    sender->SendMsg(gate);
    gate->WaitEntered();
    auto queued = std::make_shared<ProbePacket>();
    sender->SendMsg(queued);
    // Closes while the thread is still held by the gate, so the queued packet has had no chance to
    // be taken.
    sender->Close();
    sender.reset();  // the thread still holds what it uses
    gate->Open();
    // The counts below are final only after the thread has ended; checked sooner, they could pass
    // while the packet was still about to be sent.
    ASSERT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 0; }));
    EXPECT_EQ(queued->serialized, 0);
    EXPECT_EQ(Count(engine::LogSeverity::Error, "send exception"), 0);
}

}  // namespace
}  // namespace Tessel::testing
