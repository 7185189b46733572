// The http(s) backend against real servers on loopback.

#include "platform/web/CurlWebBackend.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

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
    for (int i = 0; i < 10000 && !pred(); ++i)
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
        server_.Stall("/stall");
        server_.Drip("/drip", 4, 1000);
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

// An https server whose certificate is self-signed, so no certificate store trusts it.
class SelfSignedServer {
  public:
    SelfSignedServer() : key_(EVP_RSA_gen(2048), EVP_PKEY_free), cert_(X509_new(), X509_free) {
        X509_set_version(cert_.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert_.get()), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert_.get()), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert_.get()), 3600);
        X509_NAME* name = X509_get_subject_name(cert_.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert_.get(), name);
        X509_set_pubkey(cert_.get(), key_.get());
        X509_sign(cert_.get(), key_.get(), EVP_sha256());
        server_ = std::make_unique<httplib::SSLServer>(cert_.get(), key_.get());
        server_->Get("/secret", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secret", "text/plain");
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running())
            std::this_thread::sleep_for(1ms);
    }
    ~SelfSignedServer() {
        server_->stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "https://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
    std::unique_ptr<X509, decltype(&X509_free)> cert_;
    std::unique_ptr<httplib::SSLServer> server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(CurlBackendTls, APeerWithoutATrustedCertificateIsRefused) {
    SelfSignedServer server;
    auto request = WebRequest::Get(server.Url("/secret"));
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
