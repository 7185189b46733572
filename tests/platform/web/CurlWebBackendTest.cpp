// The http(s) backend against real servers on loopback.

#include "platform/web/CurlWebBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/web/WebRequest.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/RawHttpCapture.h"

namespace engine {
namespace {

using namespace std::chrono_literals;
using Tessel::testing::HttpTestServer;

template <class Pred>
bool WaitUntil(Pred pred) {
    // Only a hang may end the wait: a 64 MiB body under ThreadSanitizer on a busy
    // machine takes well over ten seconds.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!pred() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    return pred();
}

class CurlBackendTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.server().Get(
            "/text", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("hello " + request.get_header_value("X-Name"), "text/plain");
            });
        server_.server().Get("/old", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/text");
        });
        server_.server().Get("/fail", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("<html>broken</html>", "text/html");
        });
        server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
        });
        server_.server().Get("/sized", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string(1000, 's'), "application/octet-stream");
        });
        server_.Stall("/stall");
        server_.Drip("/drip", 4, 1000);
        server_.DripChunked("/chunked", 2, 1000);
        server_.Endless("/endless");
        server_.Endless("/endless-announced", std::size_t{2} << 30);
        server_.Start();
    }

    static std::shared_ptr<WebRequest> SentGet(const std::string& url) {
        auto request = WebRequest::Get(url);
        request->SetRequestHeader("X-Name", "tessel");
        request->Send();
        return request;
    }

    HttpTestServer server_;
};

TEST_F(CurlBackendTest, GetsTextAndBytesWithTheCallersHeadersAndFollowsRedirects) {
    for (const std::string path : {"/text", "/old"}) {
        auto request = SentGet(server_.Url(path));
        ASSERT_TRUE(WaitUntil([&] { return request->isDone(); })) << path;
        EXPECT_FALSE(request->error().has_value()) << path << ": " << request->error().value_or("");
        EXPECT_EQ(request->responseCode(), 200);
        EXPECT_EQ(request->text(), "hello tessel") << path;
        EXPECT_EQ(request->data().size(), 12u);
        EXPECT_EQ(request->responseHeaders().at("Content-Type"), "text/plain");
        EXPECT_EQ(request->progress(), 1.f);
    }
}

TEST_F(CurlBackendTest, StatusFromFourHundredOnIsAnErrorNamingTheStatusLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"/fail", "HTTP/1.1 500 Internal Server Error"},
        {"/missing", "HTTP/1.1 404 Not Found"},
    };
    for (const auto& [path, statusLine] : cases) {
        auto request = SentGet(server_.Url(path));
        ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
        ASSERT_TRUE(request->error().has_value()) << path;
        EXPECT_EQ(*request->error(), statusLine);
    }
}

TEST_F(CurlBackendTest, ConnectionFailuresAreErrors) {
    HttpTestServer closed;
    closed.Start();
    const std::string url = closed.Url("/gone");
    closed.server().stop();
    auto request = SentGet(url);
    ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
    ASSERT_TRUE(request->error().has_value());
    EXPECT_FALSE(request->error()->empty());
}

TEST_F(CurlBackendTest, HeadersWithLineBreaksAreRefused) {
    for (const auto& [name, value] :
         {std::pair{"Host", "a\r\nX-Injected: 1"}, std::pair{"X\nY", "1"}}) {
        auto request = WebRequest::Get(server_.Url("/text"));
        request->SetRequestHeader(name, value);
        request->Send();
        ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
        ASSERT_TRUE(request->error().has_value());
        EXPECT_NE(request->error()->find("line break"), std::string::npos);
    }
    EXPECT_TRUE(server_.Seen().empty());
}

TEST_F(CurlBackendTest, ProgressFollowsTheAnnouncedLength) {
    auto request = SentGet(server_.Url("/drip"));
    EXPECT_EQ(request->progress(), 0.f);
    server_.AllowChunk();
    ASSERT_TRUE(WaitUntil([&] { return request->progress() >= 0.25f; }));
    EXPECT_LT(request->progress(), 0.5f);
    EXPECT_FALSE(request->isDone());
    for (int chunk = 1; chunk < 4; ++chunk)
        server_.AllowChunk();
    ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->data().size(), 4000u);
}

TEST_F(CurlBackendTest, BodiesBeyondTheirLimitFailWithoutBeingKept) {
    constexpr std::size_t kDefault = WebRequest::kDefaultMaxBodySize;
    struct Case {
        const char* path;
        std::size_t limit;
        bool fails;
    } cases[] = {
        {"/sized", 1000, false},
        {"/sized", 999, true},
        {"/endless", 1 << 20, true},
        {"/endless", kDefault, true},
        {"/endless-announced", kDefault, true},
    };
    for (const Case& c : cases) {
        auto request = WebRequest::Get(server_.Url(c.path));
        request->SetMaxBodySize(c.limit);
        request->Send();
        ASSERT_TRUE(WaitUntil([&] { return request->isDone(); })) << c.path;
        EXPECT_EQ(request->error().has_value(), c.fails) << c.path << " " << c.limit;
        if (c.fails) {
            EXPECT_EQ(*request->error(), "the response body is larger than the limit of " +
                                             std::to_string(c.limit) + " bytes");
            EXPECT_TRUE(request->data().empty());
        } else {
            EXPECT_EQ(request->data().size(), 1000u);
        }
    }
}

TEST_F(CurlBackendTest, BytesReceivedGrowAlsoWithoutAnAnnouncedLength) {
    auto request = SentGet(server_.Url("/chunked"));
    server_.AllowChunk();
    ASSERT_TRUE(WaitUntil([&] { return request->bytesReceived() >= 1000; }));
    EXPECT_EQ(request->progress(), 0.f) << "without a length there is no share to report";
    EXPECT_FALSE(request->isDone());
    server_.AllowChunk();
    ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
    EXPECT_EQ(request->bytesReceived(), 2000u);
    EXPECT_EQ(request->data().size(), 2000u);
}

TEST_F(CurlBackendTest, TheTestServerTakesManyConnectionsAtOnce) {
    EXPECT_GE(server_.ListenBacklog(), HttpTestServer::kListenBacklog);
}

TEST_F(CurlBackendTest, ReleaseAbortsATransferInFlight) {
    auto request = SentGet(server_.Url("/stall"));
    ASSERT_TRUE(WaitUntil([&] { return server_.Seen("/stall").size() == 1; }));
    request->Release();
    ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
    EXPECT_TRUE(request->error().has_value());
    EXPECT_TRUE(request->data().empty());
}

TEST_F(CurlBackendTest, PostSendsTheBodyAndOnlyTheGivenHeadersInTheirOrder) {
    Tessel::testing::RawHttpCapture capture;
    auto request = WebRequest::Post(capture.Url("/up"), std::vector<std::uint8_t>(3000, 'b'));
    request->SetRequestHeader("Content-Type", "application/octet-stream");
    request->SetRequestHeader("Content-Length", "3000");
    request->SetRequestHeader("Connection", "close");
    request->Send();
    const std::string raw = capture.Request();
    ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
    EXPECT_FALSE(request->error().has_value());
    const std::size_t type = raw.find("\r\nContent-Type: application/octet-stream\r\n");
    const std::size_t length = raw.find("\r\nContent-Length: 3000\r\n");
    const std::size_t connection = raw.find("\r\nConnection: close\r\n");
    ASSERT_NE(type, std::string::npos) << raw;
    ASSERT_NE(length, std::string::npos) << raw;
    ASSERT_NE(connection, std::string::npos) << raw;
    EXPECT_LT(type, length);
    EXPECT_LT(length, connection);
    EXPECT_EQ(raw.find("Expect"), std::string::npos) << raw;
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), std::string(3000, 'b'));
}

// A name that only a connect address leads to.
constexpr const char* kTlsName = "peer.tessel.test";

TEST(CurlBackendTls, AConnectAddressKeepsTheHostNameForTheCertificateAndServerName) {
    Tessel::testing::HttpsTestServer server(kTlsName);
    server.server().Get("/secret", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    server.Start();
    const std::string local = "127.0.0.1:" + std::to_string(server.port());
    CurlWebBackend trusting(CurlWebBackend::Options{server.CaPem()});
    CurlWebBackend systemStore;
    struct Case {
        const char* what;
        CurlWebBackend* backend;
        std::string url;
        std::string connectAddress;
        std::string error;  // a part of the error text; "" for success
    } cases[] = {
        {"the name, connected to the address", &trusting, server.UrlFor("/secret"), local, ""},
        {"the address in the URL", &trusting, "https://" + local + "/secret", "", "certificate"},
        {"an untrusted certificate", &systemStore, server.UrlFor("/secret"), local, "certificate"},
        {"an address that is not one", &trusting, server.UrlFor("/secret"), "1.2.3.4:5:6",
         "cannot connect"},
    };
    for (const Case& c : cases) {
        auto request = WebRequest::Get(c.url);
        if (!c.connectAddress.empty())
            request->SetConnectAddress(c.connectAddress);
        c.backend->Start(request);
        ASSERT_TRUE(WaitUntil([&] { return request->isDone(); })) << c.what;
        if (c.error.empty()) {
            EXPECT_FALSE(request->error().has_value()) << c.what << ": " << *request->error();
            EXPECT_EQ(request->text(), "secret") << c.what;
        } else {
            ASSERT_TRUE(request->error().has_value()) << c.what;
            EXPECT_NE(request->error()->find(c.error), std::string::npos) << *request->error();
        }
    }
    const auto seen = server.Seen("/secret");
    ASSERT_EQ(seen.size(), 1u) << "only the trusted, named connection got through";
    EXPECT_EQ(seen[0].serverName, kTlsName);
    EXPECT_EQ(seen[0].Header("Host"), std::string(kTlsName) + ":" + std::to_string(server.port()));
}

TEST(CurlBackendTls, APeerWithoutATrustedCertificateIsRefused) {
    Tessel::testing::HttpsTestServer server("127.0.0.1");
    server.server().Get("/secret", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("secret", "text/plain");
    });
    server.Start();
    auto request = WebRequest::Get(server.UrlFor("/secret"));
    request->Send();
    ASSERT_TRUE(WaitUntil([&] { return request->isDone(); }));
    ASSERT_TRUE(request->error().has_value());
    EXPECT_NE(request->error()->find("certificate"), std::string::npos) << *request->error();
    EXPECT_TRUE(request->data().empty());
}

TEST_F(CurlBackendTest, AStoppedBackendFailsWhatIsInFlight) {
    auto backend = std::make_unique<CurlWebBackend>();
    auto request = WebRequest::Get(server_.Url("/stall"));
    backend->Start(request);
    ASSERT_TRUE(WaitUntil([&] { return server_.Seen("/stall").size() == 1; }));
    backend.reset();
    ASSERT_TRUE(request->isDone());
    EXPECT_TRUE(request->error().has_value());
}

}  // namespace
}  // namespace engine
