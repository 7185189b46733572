// The HTTP classes as scripts use them, against a loopback server.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "net/http/HttpController.h"
#include "tests/host/HostTest.h"
#include "tests/support/HttpTestServer.h"

namespace Tessel::testing {
namespace {

using ::testing::HasSubstr;

class HttpBindingsTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        server_.server().Get(
            "/hello", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("hello " + request.get_header_value("X-Game"), "text/plain");
            });
        server_.server().Get("/fail", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
        });
        server_.server().Post("/up", [this](const httplib::Request& request, httplib::Response&) {
            std::lock_guard lock(mutex_);
            uploaded_ = request.body;
        });
        server_.Start();
        host_ = StartHost(kPlainLaunch);
        Run(host_, "base = '" + server_.Url("") + "'");
    }

    bool FramesUntil(const std::string& global) {
        for (int frame = 0; frame < 3000 && !Global<bool>(host_, global); ++frame) {
            Frame(0.1f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Global<bool>(host_, global);
    }

    HttpTestServer server_;
    LuaManager* host_ = nullptr;
    std::mutex mutex_;
    std::string uploaded_;
};

TEST_F(HttpBindingsTest, AScriptDownloadsWithHeadersAndReadsTheBytes) {
    Run(host_, R"(
        local http = Tessel.HttpController.Instance
        http:Setup()
        progress = 0
        started = http:DownLoad(base .. '/hello', function(bytes)
            text, length, done = bytes:ToUTF8String(), bytes.Length, true
        end, function(p) progress = p end, nil, false, Tessel.ConnectionType.Short_Connect,
        { ['X-Game'] = 'strike' })
        plain = http:DownLoad(base .. '/hello', function(bytes) plainDone = true end)
    )");
    EXPECT_TRUE(Global<bool>(host_, "started"));
    ASSERT_TRUE(FramesUntil("done"));
    ASSERT_TRUE(FramesUntil("plainDone"));
    EXPECT_EQ(Global<std::string>(host_, "text"), "hello strike");
    EXPECT_EQ(Global<int>(host_, "length"), 12);
    EXPECT_EQ(Global<double>(host_, "progress"), 1.0);
    // The two downloads run at once and may reach the server in either order.
    for (const SeenRequest& seen : server_.Seen("/hello"))
        EXPECT_EQ(seen.Header("Connection"), seen.Header("X-Game") == "strike" ? "close" : "");
}

TEST_F(HttpBindingsTest, ErrorsReachScriptsAsTheirMessage) {
    Run(host_, R"(
        local http = Tessel.HttpController.Instance
        http:Setup()
        refused = http:DownLoad('nowhere', nil, nil, function(message) refusal = message end)
        http:DownLoad(base .. '/fail', nil, nil, function(message) failure, failed = message, true end)
    )");
    EXPECT_FALSE(Global<bool>(host_, "refused"));
    EXPECT_EQ(Global<std::string>(host_, "refusal"), "host is null url=nowhere");
    ASSERT_TRUE(FramesUntil("failed"));
    EXPECT_EQ(Global<std::string>(host_, "failure"), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(HttpBindingsTest, RequestsAndTheTransferComponentFromScripts) {
    Run(host_, R"(
        local headers = { A = 'b' }
        request = Tessel.Request.New(Tessel.Request.HTTP_GET_METHOD, base .. '/hello', headers)
        headers.A = 'changed'
        local www = Engine.SceneObject.New('www'):AddComponent(Tessel.SimpleWWW)
        www:Receive(request, function(bytes) body, done = bytes:ToUTF8String(), true end)
        www:Send(Tessel.Request.New('POST', base .. '/up'), 'raw', function() sent = true end)
        url, header, hasBytes = request.requestURL, request.Headers.A, request.bytes ~= nil
    )");
    EXPECT_EQ(Global<std::string>(host_, "header"), "b");
    ASSERT_TRUE(FramesUntil("done"));
    ASSERT_TRUE(FramesUntil("sent"));
    EXPECT_EQ(Global<std::string>(host_, "body"), "hello ");
    EXPECT_EQ(Global<std::string>(host_, "url"), server_.Url("/hello"));
    std::lock_guard lock(mutex_);
    EXPECT_EQ(uploaded_, "raw");
}

TEST_F(HttpBindingsTest, ScriptErrorsInDownloadCallbacksLeaveNoTransferBehind) {
    Run(host_, R"(
        www = Engine.SceneObject.New('www'):AddComponent(Tessel.SimpleWWW)
        raised = 0
        for i = 1, 25 do
            www:Receive(Tessel.Request.New('GET', base .. '/hello'), function(bytes)
                raised = raised + 1
                error('a broken handler')
            end)
        end
    )");
    for (int frame = 0; frame < 3000 && Global<int>(host_, "raised") < 25; ++frame) {
        Frame(0.1f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(Global<int>(host_, "raised"), 25);
    Frame(0.1f);
    Run(host_, "slot = www:AddRequstList(Tessel.Request.New('GET', base))");
    EXPECT_EQ(Global<int>(host_, "slot"), 0);
}

TEST_F(HttpBindingsTest, ScriptsSetTheBodyLimitPerRequestOrForAll) {
    Run(host_, R"(
        defaultLimit = Tessel.Request.MAX_BODY_SIZE
        local www = Engine.SceneObject.New('www'):AddComponent(Tessel.SimpleWWW)
        local small = Tessel.Request.New('GET', base .. '/hello')
        small.maxBodySize = 3
        www:Receive(small, function() end, nil, function(message) failure, failed = message, true end)
        Tessel.Request.MAX_BODY_SIZE = 100
        inherited = Tessel.Request.New('GET', base).maxBodySize
        Tessel.Request.MAX_BODY_SIZE = defaultLimit
    )");
    EXPECT_EQ(Global<double>(host_, "defaultLimit"), 64.0 * 1024 * 1024);
    EXPECT_EQ(Global<int>(host_, "inherited"), 100);
    ASSERT_TRUE(FramesUntil("failed"));
    EXPECT_EQ(Global<std::string>(host_, "failure"),
              "the response body is larger than the limit of 3 bytes");
}

TEST_F(HttpBindingsTest, TheHostEntryGoesBackIntoTheScriptsTable) {
    Run(host_, R"(
        local http = Tessel.HttpController.Instance
        http:Setup()
        headers = {}
        http:RequestWithIpAndHost(base .. '/hello', '127.0.0.1', '127.0.0.1', function() end,
                                  nil, nil, false, 0, headers)
        host = headers.Host
    )");
    EXPECT_EQ(Global<std::string>(host_, "host"), "127.0.0.1");
    EXPECT_THAT(LuaErrorOf(host_,
                           "Tessel.HttpController.Instance:RequestWithIpAndHost(base .. "
                           "'/hello', '127.0.0.1', '127.0.0.1', function() end, nil, nil, "
                           "false, 0, headers)"),
                HasSubstr("Host"));
    EXPECT_THAT(LuaErrorOf(host_,
                           "Tessel.HttpController.Instance:DownLoad(base, nil, nil, nil, "
                           "false, 7)"),
                HasSubstr("not a Tessel.ConnectionType"));
}

}  // namespace
}  // namespace Tessel::testing
