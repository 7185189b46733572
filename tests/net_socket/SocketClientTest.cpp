// The socket client against real servers on the loopback interface.

#include "net/socket/SocketClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/socket/ByteMsgPacket.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/net/BackgroundThreads.h"
#include "tests/net_socket/SocketFixture.h"
#include "tests/support/FrameServer.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

constexpr int kType = 3;

std::shared_ptr<IMsgPacket> Outgoing(std::uint32_t oid, Bytes payload) {
    auto packet = ByteMsgPacket::GetInstance();
    packet->SetOid(oid);
    packet->SetSendData(std::move(payload));
    return packet;
}

int Entries(const char* directory) {
    int count = 0;
    if (DIR* dir = ::opendir(directory)) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

class SocketClientTest : public SocketTest {
  protected:
    void SetUp() override {
        SocketTest::SetUp();
        NewClient();
    }
    void TearDown() override {
        client_.reset();
        SocketTest::TearDown();
    }

    void NewClient() {
        connects_.clear();
        disconnects_ = 0;
        client_ = std::make_unique<SocketClient>(kType,
                                                 [this](const std::shared_ptr<IMsgPacket>& packet) {
                                                     received_.push_back(packet);
                                                     if (onPacket_)
                                                         onPacket_(*packet);
                                                 });
        client_->SetConnectCallback([this](int type, bool success) {
            EXPECT_EQ(type, kType);
            connects_.push_back(success);
        });
        client_->SetDisConnectCallback([this](int type) {
            EXPECT_EQ(type, kType);
            ++disconnects_;
        });
    }

    bool ConnectTo(const FrameServer& server) {
        client_->Connect(server.host(), server.port());
        return FramesUntil([this] { return !connects_.empty(); }) && connects_.back();
    }
    // Frames with Update until `count` packets have been delivered.
    bool ReceiveUntil(std::size_t count) {
        return FramesUntil([&] { return received_.size() >= count; },
                           [this] { client_->Update(); });
    }

    std::unique_ptr<SocketClient> client_;
    std::vector<std::shared_ptr<IMsgPacket>> received_;
    std::function<void(IMsgPacket&)> onPacket_;
    std::vector<bool> connects_;
    int disconnects_ = 0;
};

TEST_F(SocketClientTest, EchoKeepsHeaderFieldsAndPayloads) {
    FrameServer server(FrameServer::Echo());
    ASSERT_TRUE(ConnectTo(server)) << ::testing::PrintToString(log_.messages());
    EXPECT_EQ(client_->Status(), SocketStatus::CONNECTED);
    EXPECT_TRUE(Logged("===============> network connect IPV4"));
    EXPECT_TRUE(
        Logged("3 connect,ip=127.0.0.1,port=" + std::to_string(server.port()) + ",verson=1"));
    EXPECT_TRUE(Logged("3 status:CONNECTING"));
    EXPECT_TRUE(Logged("3 AsyncConnectCallBack call by system10,connectingVersion=1"));
    EXPECT_TRUE(Logged("3 AsyncConnectCallBack End:True"));
    EXPECT_TRUE(Logged("3 Connect Success True"));

    const std::vector<std::size_t> sizes = {0, 1, 100, 1 << 20};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        Bytes payload(sizes[i]);
        for (std::size_t b = 0; b < payload.size(); ++b)
            payload[b] = static_cast<std::uint8_t>(b * 7 + i);
        auto packet = Outgoing(static_cast<std::uint32_t>(i + 1), payload);
        packet->SetEid(0xA0000000u + static_cast<std::uint32_t>(i));
        packet->SetType(0xBEEF);
        packet->SetTtl(0xFE);
        packet->SetFlag(static_cast<std::uint8_t>(i));
        client_->SendMsg(packet);
    }
    ASSERT_TRUE(ReceiveUntil(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const IMsgPacket& echoed = *received_[i];
        EXPECT_EQ(echoed.Oid(), i + 1);
        EXPECT_EQ(echoed.Eid(), 0xA0000000u + i);
        EXPECT_EQ(echoed.Type(), 0xBEEF);
        EXPECT_EQ(echoed.Ttl(), 0xFE);
        EXPECT_EQ(echoed.Flag(), i);
        EXPECT_EQ(echoed.Size(), 12 + sizes[i]);
        ASSERT_EQ(echoed.Buffer().size(), sizes[i]);
        for (std::size_t b = 0; b < sizes[i]; b += 997)
            ASSERT_EQ(echoed.Buffer()[b], static_cast<std::uint8_t>(b * 7 + i));
    }
}

TEST_F(SocketClientTest, IPv6LoopbackConnectsWithAnIPv6Socket) {
    std::unique_ptr<FrameServer> server;
    try {
        server = std::make_unique<FrameServer>(FrameServer::Echo(), true);
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_TRUE(ConnectTo(*server));
    EXPECT_TRUE(Logged("===============> network connect IPV6"));
    EXPECT_TRUE(client_->GetSocket()->ipv6());
    client_->SendMsg(Outgoing(5, {1, 2}));
    ASSERT_TRUE(ReceiveUntil(1));
    EXPECT_EQ(received_[0]->Buffer(), (Bytes{1, 2}));
}

TEST_F(SocketClientTest, AHeaderArrivingInPiecesIsReassembled) {
    const Bytes frame = EncodeFrame(WireFrame::With(7, {4, 5}));
    FrameServer server([&](FrameConnection& connection) {
        for (auto [from, count] : {std::pair{0, 10}, {10, 4}, {14, 4}}) {
            connection.Write(Bytes(frame.begin() + from, frame.begin() + from + count));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        connection.WaitForPeerClose();
    });
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(ReceiveUntil(1));
    EXPECT_EQ(received_[0]->Oid(), 7u);
    EXPECT_EQ(received_[0]->Buffer(), (Bytes{4, 5}));
    // The pieces usually arrive apart (two retries) but may merge on a loaded machine.
    EXPECT_LE(Count(engine::LogSeverity::Info, ": RECEIVE_HEADER_SIZE = "), 2);
}

TEST_F(SocketClientTest, APeerClosingMidFrameEndsReceivingButTheClientStaysConnected) {
    struct Case {
        const char* name;
        Bytes sent;
        const char* error;
    };
    Bytes midBody = EncodeFrame(WireFrame::With(1, Bytes(100, 1)));
    midBody.resize(30);
    const std::vector<Case> cases = {
        {"mid-header", Bytes{1, 2, 3, 4, 5}, ": RECEIVE_HEADER_SIZE = 5;retry 6;"},
        {"mid-body", midBody, "RECEIVE_HEADER_SIZE=0"},
    };
    for (const Case& c : cases) {
        log_.Clear();
        connects_.clear();
        FrameServer server([&](FrameConnection& connection) {
            connection.Write(c.sent);
            connection.Close();
        });
        ASSERT_TRUE(ConnectTo(server)) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return Count(engine::LogSeverity::Exception, c.error) == 1; }))
            << c.name << ::testing::PrintToString(log_.messages());
        FramesUntil([] { return true; }, [this] { client_->Update(); });
        EXPECT_TRUE(received_.empty()) << c.name;
        EXPECT_TRUE(client_->IsConnected()) << c.name;
        EXPECT_EQ(disconnects_, 0) << c.name;
        client_->DisConnect();
        EXPECT_EQ(disconnects_, 1) << c.name;
        disconnects_ = 0;
    }
}

TEST_F(SocketClientTest, AnOversizeFrameStopsReceivingAndLeavesTheSocketOpen) {
    std::atomic<bool> closedByClient{false};
    FrameServer server([&](FrameConnection& connection) {
        connection.WriteFrame(WireFrame::With(1, {1}));
        WireFrame oversize;
        oversize.size = static_cast<std::uint32_t>(12 + ByteMsgPacket::MAX_RECV_SIZE + 1);
        connection.Write(EncodeHeader(oversize));
        connection.WriteFrame(WireFrame::With(2, {2}));  // never read
        closedByClient = connection.WaitForPeerClose();
    });
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(ReceiveUntil(1));
    ASSERT_TRUE(
        WaitUntil([&] { return Count(engine::LogSeverity::Warning, "packet size > ") == 1; }));
    FramesUntil([] { return true; }, [this] { client_->Update(); });
    EXPECT_EQ(received_.size(), 1u);
    EXPECT_EQ(client_->WaitingPackets(), 0u);
    EXPECT_TRUE(client_->GetSocket()->Connected());
    client_->DisConnect();
    server.Stop();
    EXPECT_TRUE(closedByClient);  // only the client's own close ended the connection
}

TEST_F(SocketClientTest, ABurstIsDeliveredAtMostAHundredPerUpdateInOrder) {
    FrameServer server([](FrameConnection& connection) {
        Bytes burst;
        for (std::uint32_t i = 0; i < 250; ++i) {
            const Bytes frame = EncodeFrame(WireFrame::With(i, {static_cast<std::uint8_t>(i)}));
            burst.insert(burst.end(), frame.begin(), frame.end());
        }
        connection.Write(burst);
        connection.WaitForPeerClose();
    });
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(WaitUntil([this] { return client_->WaitingPackets() == 250; }));
    std::vector<std::size_t> perUpdate;
    for (int i = 0; i < 4; ++i) {
        const std::size_t before = received_.size();
        client_->Update();
        perUpdate.push_back(received_.size() - before);
    }
    EXPECT_EQ(perUpdate, (std::vector<std::size_t>{100, 100, 50, 0}));
    for (std::uint32_t i = 0; i < 250; ++i)
        ASSERT_EQ(received_[i]->Oid(), i);
}

TEST_F(SocketClientTest, AThrowingHandlerIsLoggedAndDeliveryGoesOn) {
    FrameServer server([](FrameConnection& connection) {
        for (std::uint32_t i = 1; i <= 3; ++i)
            connection.WriteFrame(WireFrame::With(i, {}));
        connection.WaitForPeerClose();
    });
    onPacket_ = [](IMsgPacket& packet) {
        if (packet.Oid() == 2)
            throw std::runtime_error("handler broke");
    };
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(ReceiveUntil(3));
    const auto errors = log_.At(engine::LogSeverity::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "ProcessReceiveQueue error:runtime error: handler broke");
}

TEST_F(SocketClientTest, AHandlerMayDisconnectItsClient) {
    FrameServer server([](FrameConnection& connection) {
        for (std::uint32_t i = 1; i <= 3; ++i)
            connection.WriteFrame(WireFrame::With(i, {}));
        connection.WaitForPeerClose();
    });
    onPacket_ = [this](IMsgPacket&) { client_->DisConnect(); };
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(WaitUntil([this] { return client_->WaitingPackets() == 3; }));
    client_->Update();
    EXPECT_EQ(received_.size(), 1u);  // the rest is discarded with the receiver
    EXPECT_EQ(disconnects_, 1);
    EXPECT_EQ(client_->Status(), SocketStatus::DIS_CONNECT);
}

TEST_F(SocketClientTest, ARefusedConnectionReportsFailure) {
    int port = 0;
    {
        FrameServer closed(FrameServer::Echo());
        port = closed.port();
    }
    client_->Connect("127.0.0.1", port);
    ASSERT_TRUE(FramesUntil([this] { return !connects_.empty(); }));
    EXPECT_EQ(connects_, std::vector<bool>{false});
    EXPECT_EQ(client_->Status(), SocketStatus::DIS_CONNECT);
    EXPECT_EQ(client_->GetSocket(), nullptr);
    EXPECT_EQ(Count(engine::LogSeverity::Error, "3 Connecting error!\n"), 1);
    EXPECT_TRUE(Logged("3 Connect Success False"));
}

TEST_F(SocketClientTest, OnlyNumericHostsAndPortsInRangeAreAccepted) {
    struct Case {
        const char* host;
        bool named;  // a host name: a second line says to resolve it first
    };
    for (const Case& c : {Case{"localhost", true}, Case{"example.org", true},
                          Case{"127.0.0", false}, Case{"", false}, Case{"::1::", false}}) {
        client_->Connect(c.host, 80);
        EXPECT_TRUE(Logged(std::string("3 IP or port Error ") + c.host + ":80")) << c.host;
        EXPECT_EQ(
            Logged(std::string("3 Connect takes only IP addresses, not the host name \"") + c.host +
                   "\": resolve it first (socket.dns.toip of require \"socket.core\") and "
                   "connect to the address"),
            c.named)
            << c.host;
    }
    EXPECT_EQ(client_->Status(), SocketStatus::DIS_CONNECT);
    EXPECT_EQ(client_->Version, 0);
    EXPECT_THROW(client_->Connect("127.0.0.1", 65536), std::out_of_range);
    EXPECT_THROW(client_->Connect("127.0.0.1", -1), std::out_of_range);
    EXPECT_EQ(client_->Version, 0);
    EXPECT_THROW(client_->Disconnect(), std::logic_error);
}

TEST_F(SocketClientTest, ConnectWhileConnectingOrConnectedOnlyWarns) {
    FrameServer server(FrameServer::Echo());
    client_->Connect(server.host(), server.port());
    client_->Connect(server.host(), server.port());
    EXPECT_EQ(Count(engine::LogSeverity::Warning, "3 Socket is connecting."), 1);
    EXPECT_EQ(client_->Version, 1);
    ASSERT_TRUE(FramesUntil([this] { return !connects_.empty(); }));
    client_->Connect(server.host(), server.port());
    EXPECT_EQ(Count(engine::LogSeverity::Warning, "3 Socket is already connected."), 1);
    EXPECT_EQ(client_->Version, 1);
    // The client's connect completes once the kernel has the connection, which may be
    // before the server's thread has accepted it.
    EXPECT_TRUE(WaitUntil([&server] { return server.accepted() >= 1; }));
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(SocketClientTest, ATimedOutAttemptIsClosedAndReportedOnce) {
    UnansweredListener silent;
    if (silent.port() == 0)
        GTEST_SKIP() << "no connect stays pending here";
    client_->monitorWait = 0.2f;
    client_->Connect("127.0.0.1", silent.port());
    ASSERT_TRUE(FramesUntil([this] { return !connects_.empty(); }));
    EXPECT_EQ(connects_, std::vector<bool>{false});
    EXPECT_TRUE(Logged("3 targetSocket beginconnect time out, close it,version=1"));
    EXPECT_TRUE(Logged("3 AsyncConnectCallBack call by monitor0.2,connectingVersion=1"));
    EXPECT_EQ(client_->Status(), SocketStatus::DIS_CONNECT);
    // The abandoned attempt's own completion still arrives; it reports nothing more.
    ASSERT_TRUE(FramesUntil([this] { return Logged("AsyncConnectCallBack call by system"); }));
    Frame();
    EXPECT_EQ(connects_.size(), 1u);
}

TEST_F(SocketClientTest, AStaleCompletionIsIgnoredByTheNewerAttempt) {
    UnansweredListener silent;
    if (silent.port() == 0)
        GTEST_SKIP() << "no connect stays pending here";
    FrameServer server(FrameServer::Echo());
    client_->Connect("127.0.0.1", silent.port());
    client_->DisConnect();  // attempt 1 is abandoned before it completes
    client_->Connect(server.host(), server.port());
    ASSERT_TRUE(FramesUntil([this] { return !connects_.empty(); }));
    ASSERT_TRUE(FramesUntil([this] {
        return Logged("3 Version has changed before this AsyncConnectCallBack,connecting=1,now=2");
    }));
    EXPECT_EQ(connects_, std::vector<bool>{true});
    EXPECT_EQ(client_->Status(), SocketStatus::CONNECTED);
    client_->SendMsg(Outgoing(1, {1}));
    EXPECT_TRUE(ReceiveUntil(1));
}

TEST_F(SocketClientTest, DisConnectWhileConnectingReportsTheAttemptAsFailed) {
    UnansweredListener silent;
    if (silent.port() == 0)
        GTEST_SKIP() << "no connect stays pending here";
    client_->Connect("127.0.0.1", silent.port());
    client_->DisConnect();
    EXPECT_EQ(client_->Status(), SocketStatus::DIS_CONNECT);
    EXPECT_TRUE(connects_.empty());
    ASSERT_TRUE(FramesUntil([this] { return !connects_.empty(); }));
    EXPECT_EQ(connects_, std::vector<bool>{false});
    EXPECT_EQ(disconnects_, 0);
}

TEST_F(SocketClientTest, DisConnectWhileConnectedNotifiesOnceAndClosesTheConnection) {
    std::atomic<bool> peerClosed{false};
    FrameServer server(
        [&](FrameConnection& connection) { peerClosed = connection.WaitForPeerClose(); });
    ASSERT_TRUE(ConnectTo(server));
    // The server's thread may accept only after the client's connect has completed.
    ASSERT_TRUE(WaitUntil([&server] { return server.accepted() >= 1; }));
    client_->DisConnect();
    client_->DisConnect();
    EXPECT_EQ(disconnects_, 1);
    EXPECT_EQ(client_->Status(), SocketStatus::DIS_CONNECT);
    EXPECT_TRUE(WaitUntil([&peerClosed] { return peerClosed.load(); }));
    server.Stop();
    // The client connects again with a new attempt number.
    FrameServer again(FrameServer::Echo());
    connects_.clear();
    ASSERT_TRUE(ConnectTo(again));
    EXPECT_EQ(client_->Version, 2);
}

TEST_F(SocketClientTest, PacketsAreDroppedWithAWarningUnlessConnected) {
    UnansweredListener silent;
    auto packet = Outgoing(1, {});
    packet->SetEid(7);
    packet->SetTtl(3);
    client_->SendMsg(packet);
    if (silent.port() != 0) {
        client_->Connect("127.0.0.1", silent.port());
        client_->SendMsg(packet);
    }
    EXPECT_EQ(Count(engine::LogSeverity::Warning,
                    "3 DisConnect!!!  Dispose IMsgPacket====> ExtId=7, CmdId=3"),
              silent.port() != 0 ? 2 : 1);
}

TEST_F(SocketClientTest, AfterThePeerClosesTheClientStillReportsConnected) {
    FrameServer server([](FrameConnection& connection) { connection.Close(); });
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(
        WaitUntil([this] { return Count(engine::LogSeverity::Exception, "retry 6") == 1; }));
    EXPECT_TRUE(client_->IsConnected());
    EXPECT_EQ(disconnects_, 0);
    client_->SendMsg(Outgoing(1, {}));  // still queued; the send may fail, logged
    EXPECT_EQ(Count(engine::LogSeverity::Warning, "DisConnect!!!"), 0);
}

TEST_F(SocketClientTest, ConnectCyclesLeaveNoThreadOrDescriptorBehind) {
    FrameServer server(FrameServer::Echo());
    ASSERT_TRUE(ConnectTo(server));  // the I/O thread and log statics exist from here on
    client_->DisConnect();
    ASSERT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 0; }));
    const int descriptors = Entries("/proc/self/fd");
    const int threads = Entries("/proc/self/task");
    for (int cycle = 0; cycle < 40; ++cycle) {
        connects_.clear();
        ASSERT_TRUE(ConnectTo(server)) << cycle;
        client_->SendMsg(Outgoing(1, {1}));
        if (cycle % 2 == 0) {
            ASSERT_TRUE(ReceiveUntil(received_.size() + 1));
        }
        client_->DisConnect();
    }
    EXPECT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return Entries("/proc/self/task") <= threads; }));
    // The server keeps its sessions' descriptors until it stops; then no more may be open
    // than before the cycles (a leak would leave one per cycle).
    server.Stop();
    EXPECT_TRUE(WaitUntil([&] { return Entries("/proc/self/fd") <= descriptors; }))
        << Entries("/proc/self/fd") << " vs " << descriptors;
}

TEST_F(SocketClientTest, DestroyingAConnectedClientEndsItsThreads) {
    FrameServer server(FrameServer::Echo());
    ASSERT_TRUE(ConnectTo(server));
    client_->SendMsg(Outgoing(1, Bytes(1 << 16, 1)));
    client_.reset();  // no notice, no wait; the threads end on their own
    EXPECT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 0; }));
    EXPECT_EQ(disconnects_, 0);
}

// Workers made on a client's connection (as scripts may) and kept after the client has
// gone: delivery drops what is left, sending reports the lost connection.
TEST_F(SocketClientTest, WorkersOutlivingTheirClientTouchNothingOfIt) {
    FrameServer server([](FrameConnection& connection) {
        WireFrame oversize;  // ends the client's own receiver; the next frames stay unread
        oversize.size = static_cast<std::uint32_t>(12 + ByteMsgPacket::MAX_RECV_SIZE + 1);
        connection.Write(EncodeHeader(oversize));
        WireFrame trigger;
        if (!connection.ReadFrame(trigger))
            return;
        for (std::uint32_t i = 1; i <= 3; ++i)
            connection.WriteFrame(WireFrame::With(i, {1}));
        connection.WaitForPeerClose();
    });
    ASSERT_TRUE(ConnectTo(server));
    ASSERT_TRUE(
        WaitUntil([this] { return Count(engine::LogSeverity::Warning, "packet size > ") == 1; }));
    auto receiver = std::make_unique<AsyncMsgReceiver>(*client_);
    auto sender = std::make_unique<AsyncMsgSender>(*client_);
    client_->SendMsg(Outgoing(1, {}));
    ASSERT_TRUE(WaitUntil([&] { return receiver->Waiting() == 3; }));
    client_.reset();
    receiver->Update();
    EXPECT_TRUE(received_.empty());
    EXPECT_EQ(receiver->Waiting(), 0u);
    sender->SendMsg(Outgoing(2, {}));
    EXPECT_TRUE(WaitUntil([this] {
        return Count(engine::LogSeverity::Error, "3 cannot send due to connection lost") == 1;
    })) << ::testing::PrintToString(log_.messages());
    receiver->Close();
    sender->Close();
}

// The sending side of the same: a sender still writing a long batch when DisConnect
// comes must not go on writing into the next connection, whose first frame the server
// must find to be the one sent after that connect.
TEST_F(SocketClientTest, AFastReconnectSendsNothingOfTheOldConnectionOnTheNewOne) {
    std::mutex mutex;
    std::vector<std::uint32_t> firstOids;  // per connection, in accept order
    FrameServer server([&](FrameConnection& connection) {
        WireFrame frame;
        if (!connection.ReadFrame(frame))
            return;
        {
            std::lock_guard guard(mutex);
            firstOids.push_back(frame.oid);
        }
        while (connection.ReadFrame(frame)) {
        }
    });
    const auto seen = [&] {
        std::lock_guard guard(mutex);
        return firstOids.size();
    };
    constexpr std::size_t kCycles = 100;
    client_->SetConnectCallback([&](int, bool success) {
        connects_.push_back(success);
        if (!success)
            return;
        client_->SendMsg(Outgoing(1, {}));
        for (int i = 0; i < 32; ++i)
            client_->SendMsg(Outgoing(2, Bytes(256 * 1024, 3)));
    });
    client_->Connect(server.host(), server.port());
    std::size_t cycles = 0;
    ASSERT_TRUE(
        FramesUntil([&] { return cycles == kCycles || (!connects_.empty() && !connects_.back()); },
                    [&] {
                        if (seen() <= cycles)
                            return;  // the server has not had this connection's first frame yet
                        client_->DisConnect();
                        if (++cycles < kCycles)
                            client_->Connect(server.host(), server.port());
                    },
                    std::chrono::seconds(60)))
        << cycles << " cycles";
    EXPECT_EQ(connects_, std::vector<bool>(kCycles, true));
    {
        std::lock_guard guard(mutex);
        EXPECT_EQ(firstOids, std::vector<std::uint32_t>(kCycles, 1u));
    }
    EXPECT_EQ(Count(engine::LogSeverity::Error, "send exception"), 0)
        << ::testing::PrintToString(log_.At(engine::LogSeverity::Error));
}

// A script may set the receive header size to anything; a value the receiver cannot use
// ends its thread with a logged exception, like a read error, and never the process.
TEST_F(SocketClientTest, AnUnusableReceiveHeaderSizeEndsOnlyTheReceiver) {
    struct Restore {
        ~Restore() { ByteMsgPacket::RECEIVE_HEADER_SIZE = 16; }
    } restore;
    FrameServer server([](FrameConnection& connection) {
        connection.WriteFrame(WireFrame::With(1, {1}));
        connection.WaitForPeerClose();
    });
    for (int headerSize : {-1, -100000, 3}) {
        log_.Clear();
        NewClient();
        ByteMsgPacket::RECEIVE_HEADER_SIZE = headerSize;
        ASSERT_TRUE(ConnectTo(server)) << headerSize;
        EXPECT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 1; })) << headerSize;
        EXPECT_EQ(log_.At(engine::LogSeverity::Exception).size(), 1u) << headerSize;
        EXPECT_TRUE(client_->IsConnected()) << headerSize;
        client_->DisConnect();
    }
}

// A server that greets every connection and then floods it: reconnecting as soon as
// anything has arrived must always find the new connection's greeting first, with the
// stream aligned, never bytes of a previous connection or a misread of its own.
TEST_F(SocketClientTest, AFastReconnectAlwaysStartsWithTheNewConnectionsFirstFrame) {
    struct Case {
        std::size_t floodPayload;
        int cycles;
    };
    // Large frames keep a receiver inside a body when DisConnect comes.
    const Case cases[] = {{256 * 1024, 300}, {4 * 1024 * 1024, 30}};
    const Bytes greeting = {'h', 'i'};
    for (const Case& c : cases) {
        log_.Clear();
        NewClient();
        const Bytes flood = EncodeFrame(WireFrame::With(2, Bytes(c.floodPayload, 0x77)));
        FrameServer server([&](FrameConnection& connection) {
            if (!connection.WriteFrame(WireFrame::With(1, greeting)))
                return;
            while (connection.Write(flood)) {
            }
        });
        int cycles = 0;
        std::vector<std::string> wrongFirst;
        onPacket_ = [&](IMsgPacket& packet) {
            if (packet.Oid() != 1 || packet.Buffer() != greeting)
                wrongFirst.push_back("cycle " + std::to_string(cycles) + ": oid " +
                                     std::to_string(packet.Oid()) + ", " +
                                     std::to_string(packet.Buffer().size()) + " bytes");
            client_->DisConnect();  // the rest of this connection is discarded
            if (++cycles < c.cycles)
                client_->Connect(server.host(), server.port());
        };
        client_->Connect(server.host(), server.port());
        // A misaligned stream delivers nothing more: the wait runs out.
        ASSERT_TRUE(FramesUntil(
            [&] { return cycles == c.cycles || (!connects_.empty() && !connects_.back()); },
            [this] { client_->Update(); }, std::chrono::seconds(60)))
            << c.floodPayload << ": " << cycles << " cycles";
        onPacket_ = nullptr;
        EXPECT_EQ(connects_, std::vector<bool>(static_cast<std::size_t>(c.cycles), true))
            << c.floodPayload;
        EXPECT_THAT(wrongFirst, ::testing::IsEmpty()) << c.floodPayload;
        // Each receiver ends with its own connection: none reads without a socket, and a
        // read broken off by DisConnect is no error.
        EXPECT_FALSE(Logged("receive without a socket")) << c.floodPayload;
        EXPECT_EQ(Count(engine::LogSeverity::Exception, ""), 0)
            << c.floodPayload << ::testing::PrintToString(log_.At(engine::LogSeverity::Exception));
    }
}

// A peer that floods frames while the game stops calling Update (a loading screen): the
// receiver stops reading at the bound and TCP holds the rest back; delivery resumes it.
TEST_F(SocketClientTest, TheReceiveQueueStopsAtItsBoundUntilDelivered) {
    struct Case {
        const char* name;
        int maxBytes;
        std::size_t payload;
        std::size_t bound;  // packets waiting once the bound is reached
    };
    const std::vector<Case> cases = {
        {"10,000 empty frames", 16 * 1024 * 1024, 0, 10000},
        // 15 frames of 64 KiB and their headers fit in 1 MiB, a 16th does not.
        {"1 MiB of 64 KiB frames", 1 << 20, 64 * 1024, 15},
    };
    struct Restore {
        ~Restore() { AsyncMsgReceiver::MAX_QUEUED_BYTES = 16 * 1024 * 1024; }
    } restore;
    for (const Case& c : cases) {
        NewClient();
        received_.clear();
        AsyncMsgReceiver::MAX_QUEUED_BYTES = c.maxBytes;
        const Bytes frame = EncodeFrame(WireFrame::With(9, Bytes(c.payload, 1)));
        Bytes burst;
        for (int i = 0; i < 100; ++i)
            burst.insert(burst.end(), frame.begin(), frame.end());
        FrameServer server([&](FrameConnection& connection) {
            while (connection.Write(burst)) {
            }
        });
        ASSERT_TRUE(ConnectTo(server)) << c.name;
        ASSERT_TRUE(WaitUntil([&] { return client_->WaitingPackets() >= c.bound; })) << c.name;
        std::size_t most = 0;
        for (int i = 0; i < 300; ++i) {
            most = std::max(most, client_->WaitingPackets());
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(most, c.bound) << c.name;
        client_->Update();
        EXPECT_EQ(received_.size(), std::min<std::size_t>(c.bound, 100)) << c.name;
        // The receiver reads again once delivery has made room.
        EXPECT_TRUE(WaitUntil([&] { return client_->WaitingPackets() == c.bound; })) << c.name;
        client_->DisConnect();
    }
}

// A peer that reads nothing: SendMsg refuses packets at the bound instead of queueing
// without end, and everything it accepted arrives, in order, once the peer reads.
TEST_F(SocketClientTest, TheSendQueueRefusesPacketsAtItsBound) {
    std::atomic<bool> read{false};
    std::atomic<std::uint32_t> arrived{0};
    std::atomic<bool> inOrder{true};
    FrameServer server([&](FrameConnection& connection) {
        while (!read.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        WireFrame frame;
        while (connection.ReadFrame(frame)) {
            if (frame.oid != arrived.load() || frame.payload.size() != 64 * 1024)
                inOrder = false;
            ++arrived;
        }
    });
    ASSERT_TRUE(ConnectTo(server));
    std::uint32_t accepted = 0;
    while (accepted < 2000 && client_->SendMsg(Outgoing(accepted, Bytes(64 * 1024, 2))))
        ++accepted;
    ASSERT_LT(accepted, 2000u);  // 2000 packets are 128 MiB: over the 16 MiB bound
    EXPECT_EQ(Count(engine::LogSeverity::Error, "3 send queue full, packet dropped: ExtId=0"), 1);
    read = true;
    EXPECT_TRUE(WaitUntil([&] { return arrived.load() == accepted; }))
        << arrived.load() << " of " << accepted;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(Count(engine::LogSeverity::Error, "send exception"), 0);
}

TEST_F(SocketClientTest, AConnectedSocketSendsWithoutDelay) {
    FrameServer server(FrameServer::Echo());
    ASSERT_TRUE(ConnectTo(server));
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(client_->GetSocket()->descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay,
                           &length),
              0);
    EXPECT_NE(noDelay, 0);
}

// The connect timeout's check is a routine on MainThreadRun; it must not outlive the
// attempt it watches, or the game's exit report lists it as left waiting.
TEST_F(SocketClientTest, TheConnectTimeoutCheckEndsWithItsAttempt) {
    struct Case {
        const char* name;
        bool serverUp;
        std::function<void()> after;
    };
    const std::vector<Case> cases = {
        {"connected, then DisConnect", true, [this] { client_->DisConnect(); }},
        {"connected, then the client destroyed", true, [this] { client_.reset(); }},
        {"refused", false, [] {}},
    };
    for (const Case& c : cases) {
        NewClient();
        std::unique_ptr<FrameServer> server = std::make_unique<FrameServer>(FrameServer::Echo());
        const int port = server->port();
        if (!c.serverUp)
            server.reset();
        client_->Connect("127.0.0.1", port);
        ASSERT_TRUE(FramesUntil([this] { return !connects_.empty(); })) << c.name;
        EXPECT_EQ(connects_.back(), c.serverUp) << c.name;
        c.after();
        Frame();
        EXPECT_THAT(engine::Engine::Get().WaitingRoutineOwners(), ::testing::IsEmpty()) << c.name;
    }
}

// The process ends while a client is connected and its threads are busy: the exit must be
// clean (a sanitizer finding at exit changes the exit code).
TEST(SocketClientExitTest, ExitingWithAConnectedClientIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            engine::Log::SetStderrEnabled(false);
            engine::Engine::Get().Reset();
            engine::SceneObject::Create("launcher")->AddComponent<MainThreadRun>();
            static FrameServer server(FrameServer::Echo());
            static SocketClient client(1, [](const std::shared_ptr<IMsgPacket>&) {});
            client.Connect(server.host(), server.port());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!client.IsConnected() && std::chrono::steady_clock::now() < deadline) {
                engine::Engine::Get().Tick(0.001f);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (int i = 0; i < 50; ++i)
                client.SendMsg(Outgoing(1, Bytes(4096, 1)));
            std::exit(client.IsConnected() ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace Tessel::testing
