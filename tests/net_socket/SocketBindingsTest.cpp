// Socket networking as a Lua game uses it, against a loopback echo server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/MainThreadRun.h"
#include "platform/net/BackgroundThreads.h"
#include "tests/host/HostTest.h"
#include "tests/support/FrameServer.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class SocketBindingsTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        engine::SceneObject::Create("launcher")->AddComponent<MainThreadRun>();
        host_ = StartHost(kPlainLaunch);
        ASSERT_NE(host_->lua(), nullptr) << ::testing::PrintToString(log_.messages());
    }
    void TearDown() override {
        Run("client = nil; collectgarbage()");
        EXPECT_TRUE(WaitUntilNoThreads());
        HostTest::TearDown();
    }

    void Run(const std::string& source) { HostTest::Run(host_, source); }
    template <class T>
    T Global(const std::string& name) {
        return HostTest::Global<T>(host_, name);
    }
    // Frames with the script's per-frame call until the global `name` is true.
    bool FramesUntil(const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Global<bool>(name)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            Run("if client then client:Update() end");
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool WaitUntilLogged(const std::string& part) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            for (const auto& message : log_.messages())
                if (message.find(part) != std::string::npos)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    static bool WaitUntilNoThreads() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (net::RunningBackgroundThreads() != 0)
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        return true;
    }

    LuaManager* host_ = nullptr;
};

TEST_F(SocketBindingsTest, AScriptConnectsSendsAndReceives) {
    FrameServer server(FrameServer::Echo());
    Run(R"(
        received = {}
        local owner = {}
        function owner:OnConnect(socketType, success)
            connectedType, connected = socketType, success
        end
        function owner:OnDisConnect(socketType) disconnectedType = socketType end
        client = Tessel.SocketClient.New(5, function(packet)
            received[#received + 1] = packet
            gotReply = true
        end)
        client:SetConnectCallback(owner.OnConnect, owner)
        client:SetDisConnectCallback(owner.OnDisConnect, owner)
        statusBefore = client.Status
        client:Connect(")" +
        server.host() + "\", " + std::to_string(server.port()) + R"()
        statusConnecting = client.Status
    )");
    EXPECT_EQ(Global<int>("statusBefore"), 0);
    EXPECT_EQ(Global<int>("statusConnecting"), 2);
    ASSERT_TRUE(FramesUntil("connected")) << ::testing::PrintToString(log_.messages());
    EXPECT_EQ(Global<int>("connectedType"), 5);
    Run(R"(
        isConnected = client.IsConnected and client.Status == Tessel.SocketStatus.CONNECTED
        local p = Tessel.ByteMsgPacket.GetInstance()
        p.Oid, p.Eid, p.Type, p.Ttl, p.Flag = 1, 2, 3, 4, 5
        p:SetSendData("hello\0world")
        client:SendMsg(p)
        p.Oid = 99  -- the queued copy is not affected
    )");
    EXPECT_TRUE(Global<bool>("isConnected"));
    ASSERT_TRUE(FramesUntil("gotReply"));
    Run(R"(
        local r = received[1]
        reply = table.concat({r.Oid, r.Eid, r.Type, r.Ttl, r.Flag, r.Size}, ",")
        payload = r.Buffer
        client:DisConnect()
        statusAfter = client.Status
    )");
    EXPECT_EQ(Global<std::string>("reply"), "1,2,3,4,5,23");
    EXPECT_EQ(Global<std::string>("payload"), std::string("hello\0world", 11));
    EXPECT_EQ(Global<int>("disconnectedType"), 5);
    EXPECT_EQ(Global<int>("statusAfter"), 0);
}

TEST_F(SocketBindingsTest, AScriptHandlerErrorIsLoggedAndDeliveryGoesOn) {
    FrameServer server([](FrameConnection& connection) {
        for (std::uint32_t i = 1; i <= 3; ++i)
            connection.WriteFrame(WireFrame::With(i, {}));
        connection.WaitForPeerClose();
    });
    Run(R"(
        seen = 0
        client = Tessel.SocketClient.New(1, function(packet)
            if packet.Oid == 2 then error("bad packet") end
            seen = seen + 1
            done = seen == 2
        end)
        client:Connect(")" +
        server.host() + "\", " + std::to_string(server.port()) + ")");
    ASSERT_TRUE(FramesUntil("done")) << ::testing::PrintToString(log_.messages());
    const auto errors = log_.At(engine::LogSeverity::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The kind in words, the message and the Lua traceback; no C++ names, no native frames.
    EXPECT_THAT(errors[0], StartsWith("ProcessReceiveQueue error:script error: "));
    EXPECT_THAT(errors[0], HasSubstr("bad packet\nstack traceback:\n"));
    EXPECT_THAT(errors[0], Not(HasSubstr("::")));
    EXPECT_THAT(errors[0], Not(HasSubstr("(+0x")));
}

TEST_F(SocketBindingsTest, MessageBuffersAndPacketsWorkFromScripts) {
    Run(R"(
        local a = Tessel.ByteMsgArray.New(64)
        a:WriteInt(-5); a:WriteString("abc"); a:WriteBytes("xyz", 3, true); a:WriteBool(true)
        a:WriteBytes(Tessel.ByteMsgArray.New("\1\2"), false)
        length = a.Length
        a.Postion = 0
        values = table.concat({a:ReadInt(), a:ReadString(), a:ReadBytes().Length,
                               tostring(a:ReadBoolean()), #a:ReadBytes(2)}, ",")
        readError = select(2, pcall(function() return a:ReadInt() end))
        local p = Tessel.ByteMsgPacket.New()
        p.Oid = 258
        p:Serialize()
        frame = p.Buffer
        local q = Tessel.ByteMsgPacket.GetInstance()
        q:parseHead(frame)
        parsedOid = q.Oid
        maxRecv = Tessel.ByteMsgPacket.MAX_RECV_SIZE
        status = Tessel.SocketStatus.IntToEnum(1) == Tessel.SocketStatus.CONNECTED
    )");
    EXPECT_EQ(Global<int>("length"), 4 + 7 + 5 + 2 + 2);
    EXPECT_EQ(Global<std::string>("values"), "-5,abc,3,true,2");
    EXPECT_THAT(Global<std::string>("readError"), HasSubstr("ReadInt 读取数据失败"));
    EXPECT_EQ(Global<std::string>("frame"),
              std::string("\x0C\0\0\0\x02\x01\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(Global<int>("parsedOid"), 258);
    EXPECT_EQ(Global<int>("maxRecv"), 10485760);
    EXPECT_TRUE(Global<bool>("status"));
}

TEST_F(SocketBindingsTest, CallbacksMayComeWithoutATable) {
    FrameServer server(FrameServer::Echo());
    Run(R"(
        client = Tessel.SocketClient.New(6, function(packet) end)
        client:SetConnectCallback(function(socketType, success)
            connectedType, connected = socketType, success
        end)
        client:SetDisConnectCallback(function(socketType) disconnectedType = socketType end)
        client:Connect(")" +
        server.host() + "\", " + std::to_string(server.port()) + ")");
    ASSERT_TRUE(FramesUntil("connected")) << ::testing::PrintToString(log_.messages());
    Run("client:DisConnect()");
    EXPECT_EQ(Global<int>("connectedType"), 6);
    EXPECT_EQ(Global<int>("disconnectedType"), 6);
}

TEST_F(SocketBindingsTest, WriteStringRefusesAMissingString) {
    struct Case {
        const char* call;
        bool ok;
        int length;
    };
    const Case cases[] = {
        {"a:WriteString(nil)", false, 0},
        {"a:WriteString()", false, 0},
        {"a:WriteString('')", true, 4},
        {"a:WriteString('ab')", true, 6},
    };
    for (const Case& c : cases) {
        Run(std::string("a = Tessel.ByteMsgArray.New(16); ok = pcall(function() ") + c.call +
            " end); length = a.Length");
        EXPECT_EQ(Global<bool>("ok"), c.ok) << c.call;
        EXPECT_EQ(Global<int>("length"), c.length) << c.call;
    }
}

// Workers a script made on a client it then dropped: the collected client is never
// touched again.
TEST_F(SocketBindingsTest, ScriptWorkersOutliveTheirCollectedClient) {
    FrameServer server(FrameServer::Echo());
    Run(R"(
        client = Tessel.SocketClient.New(2, function(packet) end)
        client:SetConnectCallback(function(_, success) connected = success end)
        client:Connect(")" +
        server.host() + "\", " + std::to_string(server.port()) + ")");
    ASSERT_TRUE(FramesUntil("connected"));
    Run(R"(
        receiver = Tessel.AsyncMsgReceiver.New(client)
        sender = Tessel.AsyncMsgSender.New(client)
        client = nil
        collectgarbage(); collectgarbage()
        local p = Tessel.ByteMsgPacket.GetInstance()
        receiver:Update()
        sender:SendMsg(p)
        receiver:Update()
    )");
    EXPECT_TRUE(WaitUntilLogged("2 cannot send due to connection lost"));
    Run("receiver:Close(); sender:Close(); receiver, sender = nil, nil; collectgarbage()");
}

TEST_F(SocketBindingsTest, TheThrottleIsReachedThroughItsInstance) {
    Run(R"(
        local m = Tessel.NetRetryManager.Instance
        m:Reset()
        for i = 1, 3 do m:AddOptionFailedTime() end
        canRetry = m.CanRetry
        tip = m.ErrorTip
        m:Reset()
        canRetryAfterReset = m.CanRetry
    )");
    EXPECT_FALSE(Global<bool>("canRetry"));
    EXPECT_EQ(Global<std::string>("tip"), "操作频繁，请等待！（剩余10S）");
    EXPECT_TRUE(Global<bool>("canRetryAfterReset"));
}

}  // namespace
}  // namespace Tessel::testing
