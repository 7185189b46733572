// The sender worker on its own, with a client view that has no connection: what a
// failed send drops and what Close discards.

#include "net/socket/AsyncMsgSender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
    int GetClientType() const override { return 4; }
    std::weak_ptr<const void> Lifetime() const override { return lifetime_; }

  private:
    MsgHandlerFn handler_;
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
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

// An idle send thread sleeps until told something: Close must wake it, whether it is
// already waiting or about to (each round closes at a different point of its start).
TEST_F(AsyncMsgSenderTest, CloseEndsAnIdleSender) {
    for (int round = 0; round < 50; ++round) {
        AsyncMsgSender sender(client_);
        sender.Close();
        ASSERT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 0; })) << round;
    }
}

// The send queue counts the batch being written and what waits behind it; the gate holds
// the thread inside its batch so the queue fills deterministically.
TEST_F(AsyncMsgSenderTest, APacketBeyondTheQueueBoundIsRefusedAndLogged) {
    struct Case {
        const char* name;
        int maxBytes;
        int maxPackets;
        std::vector<bool> accepted;  // for packets of 100 payload bytes (116 frame bytes)
    };
    const std::vector<Case> cases = {
        {"by packets, the gate's included", 1 << 20, 3, {true, true, false, false}},
        {"by frame bytes, headers included", 16 + 2 * 116, 100, {true, true, false}},
        {"one byte short", 16 + 2 * 116 - 1, 100, {true, false}},
    };
    struct Restore {
        ~Restore() {
            AsyncMsgSender::MAX_QUEUED_BYTES = 16 * 1024 * 1024;
            AsyncMsgSender::MAX_QUEUED_PACKETS = 10000;
        }
    } restore;
    for (const Case& c : cases) {
        log_.Clear();
        AsyncMsgSender::MAX_QUEUED_BYTES = c.maxBytes;
        AsyncMsgSender::MAX_QUEUED_PACKETS = c.maxPackets;
        AsyncMsgSender sender(client_);
        auto gate = std::make_shared<ProbePacket>(true);
        ASSERT_TRUE(sender.SendMsg(gate)) << c.name;
        gate->WaitEntered();
        std::vector<bool> accepted;
        for (std::size_t i = 0; i < c.accepted.size(); ++i) {
            auto packet = std::make_shared<ProbePacket>();
            packet->SetSendData(IMsgPacket::Bytes(100, 1));
            packet->SetEid(static_cast<std::uint32_t>(i));
            accepted.push_back(sender.SendMsg(packet));
        }
        EXPECT_EQ(accepted, c.accepted) << c.name;
        const int refused =
            static_cast<int>(std::count(c.accepted.begin(), c.accepted.end(), false));
        EXPECT_EQ(Count(engine::LogSeverity::Error, "4 send queue full, packet dropped: ExtId="),
                  refused)
            << c.name;
        gate->Open();
        // Once the thread has taken the queue (and failed it: offline), there is room again.
        ASSERT_TRUE(WaitUntil([&] { return Count(engine::LogSeverity::Error, kLost) == 1; }))
            << c.name;
        EXPECT_TRUE(WaitUntil([&] {
            auto again = std::make_shared<ProbePacket>();
            again->SetSendData(IMsgPacket::Bytes(100, 1));
            return sender.SendMsg(again);
        })) << c.name;
        sender.Close();
    }
}

}  // namespace
}  // namespace Tessel::testing
