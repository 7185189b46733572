// The controller's host routing and HTTP-DNS fall-back against loopback servers: the
// content server and a resolver the tests point TESSEL_HTTPDNS_ADDRESS at.

#include "net/http/HttpController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/StringHelper.h"
#include "net/http/HttpDns.h"
#include "net/http/LogExcerpt.h"
#include "platform/web/CurlWebBackend.h"
#include "platform/web/WebBackend.h"
#include "tests/net_http/HttpFixture.h"

namespace Tessel::testing {
namespace {

using ::testing::ElementsAre;

// A name the system resolver refuses without asking any server (a label over 63 bytes).
const std::string kUnresolvable = std::string(64, 'x') + ".invalid";

struct Outcome {
    std::vector<std::string> bodies;
    std::vector<std::string> errors;
    std::size_t count() const { return bodies.size() + errors.size(); }
};

class HttpControllerTest : public HttpFixture {
  protected:
    void SetUp() override {
        HttpFixture::SetUp();
        server_.server().Get(
            "/file", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("file for " + request.get_header_value("Host"), "text/plain");
            });
        server_.server().Get(
            R"(/mirror/(.*))", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(request.path + " for " + request.get_header_value("Host"),
                                     "text/plain");
            });
        server_.server().Get("/broken", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
        });
        server_.server().Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html>" + std::string(1 << 20, 'p'), "text/html");
        });
        server_.Start();
        resolver_.server().Get("/d", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(answerMutex_);
            response.set_content(answer_, "text/plain");
        });
        resolver_.Start();
        ::setenv(HttpDns::kAddressVariable, resolver_.Authority().c_str(), 1);
        controller().Setup();
    }
    void TearDown() override {
        ::unsetenv(HttpDns::kAddressVariable);
        HttpFixture::TearDown();
    }

    static HttpController& controller() { return HttpController::Instance(); }
    void Answer(std::string answer) {
        std::lock_guard lock(answerMutex_);
        answer_ = std::move(answer);
    }
    // The host text of a URL on an unresolvable name at the content server's port.
    std::string DnsHost() const { return kUnresolvable + ":" + std::to_string(server_.port()); }

    bool DownLoad(const std::string& url, Outcome& outcome,
                  Request::HeaderTable headers = nullptr) {
        return controller().DownLoad(
            url, [&outcome](ByteArray bytes) { outcome.bodies.push_back(bytes.ToUTF8String()); },
            {}, [&outcome](std::string error) { outcome.errors.push_back(std::move(error)); },
            false, SimpleWWW::ConnectionType::Continued_Connect, std::move(headers));
    }

    HttpTestServer resolver_;
    std::mutex answerMutex_;
    std::string answer_;
};

TEST_F(HttpControllerTest, ALocallyResolvedHostIsFetchedAsItIsAndLookedUpOnce) {
    const std::string host = "localhost:" + std::to_string(server_.port());
    const std::string url = "http://" + host + "/file";
    for (int round = 0; round < 2; ++round) {
        Outcome outcome;
        ASSERT_TRUE(DownLoad(url, outcome));
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
        EXPECT_THAT(outcome.bodies, ElementsAre("file for " + host));
    }
    EXPECT_EQ(controller().hostMap().at(host), "");
    EXPECT_EQ(CountLogs("GetHostAddress host=" + host + " address="), 1u);
    EXPECT_EQ(CountLogs("url= " + url), 2u);
    EXPECT_TRUE(resolver_.Seen().empty());
}

TEST_F(HttpControllerTest, AHostThatFailsLocallyIsFetchedFromTheFirstHttpDnsAddress) {
    const std::string address = server_.Authority();
    Answer(address + ";127.0.0.2:" + std::to_string(server_.port()));
    const std::string url = "http://" + DnsHost() + "/file";
    for (int round = 0; round < 2; ++round) {
        Outcome outcome;
        ASSERT_TRUE(DownLoad(url, outcome));
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
        EXPECT_THAT(outcome.bodies, ElementsAre("file for " + DnsHost())) << round;
    }
    EXPECT_EQ(controller().hostMap().at(DnsHost()), address);
    ASSERT_EQ(resolver_.Seen("/d").size(), 1u) << "the decided host needs no second lookup";
    EXPECT_EQ(resolver_.Seen("/d")[0].Header("Connection"), "close");
    EXPECT_EQ(resolver_.Seen("/d")[0].Param("dn"), kUnresolvable) << "the name, without the port";
    EXPECT_EQ(CountLogs("本地dns解析失败，尝试用httpdns host=" + DnsHost()), 1u);
    EXPECT_EQ(CountLogs("有可能是断网："), 1u);
    EXPECT_EQ(CountLogs("url= " + url + " ip=" + address), 2u);
    EXPECT_EQ(server_.Seen("/file").size(), 2u);
}

TEST_F(HttpControllerTest, AnAnswerWithoutAnAddressFailsTheDownload) {
    for (const std::string answer :
         {"", ";127.0.0.1", "evil.example", "127.0.0.1/x", "1.2.3.256"}) {
        Answer(answer);
        Outcome outcome;
        ASSERT_TRUE(DownLoad("http://" + DnsHost() + "/file", outcome));
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; })) << answer;
        EXPECT_THAT(outcome.errors, ElementsAre("httpdns解析失败 host=" + DnsHost())) << answer;
        EXPECT_FALSE(controller().hostMap().contains(DnsHost()));
    }
    EXPECT_TRUE(server_.Seen().empty());
}

TEST_F(HttpControllerTest, AnswersBeyondTheirLimitFailAndTheLogShowsABoundedEscapedExcerpt) {
    struct Case {
        std::string answer;
        std::string logged;  // the ips= part of the log line; "" when no line is expected
    } cases[] = {
        {std::string("1.2.3.4\0\n;\x01", 11), "1.2.3.4\\x00\\x0a;\\x01"},
        {std::string(HttpDns::kMaxAnswerSize, '7'),
         std::string(kLogExcerptBytes, '7') + "...(1024 bytes)"},
        {std::string(HttpDns::kMaxAnswerSize + 1, '\0'), ""},
        {std::string(8 << 20, '\0'), ""},
    };
    for (const Case& c : cases) {
        log_.Clear();
        Answer(c.answer);
        Outcome outcome;
        ASSERT_TRUE(DownLoad("http://" + DnsHost() + "/file", outcome));
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; })) << c.answer.size();
        EXPECT_THAT(outcome.errors, ElementsAre("httpdns解析失败 host=" + DnsHost()));
        const std::string prefix = "GetHttpDns host=" + DnsHost();
        EXPECT_EQ(CountLogs(prefix + " ips=" + c.logged + " ip="), c.logged.empty() ? 0u : 1u);
        EXPECT_EQ(CountLogs(prefix + " error"), c.logged.empty() ? 1u : 0u);
        for (const std::string& message : log_.messages())
            EXPECT_LT(message.size(), 400u);
    }
    EXPECT_TRUE(server_.Seen().empty());
}

TEST_F(HttpControllerTest, AnErrorPageReachesTheCallbackWholeAndTheLogAsAnExcerpt) {
    Outcome outcome;
    ASSERT_TRUE(DownLoad(server_.Url("/page"), outcome));
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    EXPECT_THAT(outcome.errors, ElementsAre("<html>" + std::string(1 << 20, 'p')));
    const auto errors = log_.At(engine::LogSeverity::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "RequestException url=" + server_.Url("/page") + " Exception=<html>" +
                             std::string(kLogExcerptBytes - 6, 'p') + "...(1048582 bytes)");
}

TEST_F(HttpControllerTest, AnHttpDnsRouteWhoseTableHoldsHostGivesOneError) {
    Answer(server_.Authority());
    auto headers = std::make_shared<Request::HeaderMap>(Request::HeaderMap{{"Host", "mine"}});
    Outcome outcome;
    ASSERT_TRUE(DownLoad("http://" + DnsHost() + "/file", outcome, headers));
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    Frames(20);
    EXPECT_THAT(outcome.errors, ElementsAre("the header table already holds \"Host\""));
    EXPECT_TRUE(outcome.bodies.empty());
    EXPECT_EQ(headers->at("Host"), "mine");
    EXPECT_TRUE(server_.Seen().empty());
    for (const auto& slot : controller().transport()->requestList())
        EXPECT_EQ(slot, nullptr) << "the lookup's transfer has ended";
}

TEST_F(HttpControllerTest, HttpsThroughHttpDnsChecksTheCertificateAgainstTheHostName) {
    HttpsTestServer tls(kUnresolvable);
    tls.server().Get("/secret", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("secret for " + request.get_header_value("Host"), "text/plain");
    });
    tls.Start();
    // https goes through a backend that trusts the test's certificate, for this test only.
    struct Trusting {
        explicit Trusting(const std::string& pem) {
            engine::WebBackends::Register("https", std::make_shared<engine::CurlWebBackend>(
                                                       engine::CurlWebBackend::Options{pem}));
        }
        ~Trusting() {
            engine::WebBackends::Register("https", std::make_shared<engine::CurlWebBackend>());
        }
    } trusting(tls.CaPem());
    const std::string host = kUnresolvable + ":" + std::to_string(tls.port());
    Answer(tls.Authority());
    Outcome outcome;
    ASSERT_TRUE(DownLoad(tls.UrlFor("/secret"), outcome));
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    EXPECT_THAT(outcome.bodies, ElementsAre("secret for " + host))
        << ::testing::PrintToString(outcome.errors);
    EXPECT_EQ(controller().hostMap().at(host), tls.Authority());
    ASSERT_EQ(tls.Seen("/secret").size(), 1u);
    EXPECT_EQ(tls.Seen("/secret")[0].serverName, kUnresolvable);
    EXPECT_EQ(resolver_.Seen("/d").at(0).Param("dn"), kUnresolvable);
}

TEST_F(HttpControllerTest, AFailedTransferForgetsTheHostSoTheNextDownloadDecidesAgain) {
    Answer(server_.Authority());
    Outcome failed;
    ASSERT_TRUE(DownLoad("http://" + DnsHost() + "/broken", failed));
    ASSERT_TRUE(FramesUntil([&] { return failed.count() == 1; }));
    EXPECT_THAT(failed.errors, ElementsAre("HTTP/1.1 500 Internal Server Error"));
    EXPECT_FALSE(controller().hostMap().contains(DnsHost()));
    EXPECT_EQ(log_.At(engine::LogSeverity::Error).size(), 1u);
    Outcome again;
    ASSERT_TRUE(DownLoad("http://" + DnsHost() + "/file", again));
    ASSERT_TRUE(FramesUntil([&] { return again.count() == 1; }));
    EXPECT_EQ(again.bodies.size(), 1u);
    EXPECT_EQ(resolver_.Seen("/d").size(), 2u);
}

TEST_F(HttpControllerTest, TheAddressReplacesOnlyTheAuthority) {
    const std::string host = "a.example:" + std::to_string(server_.port());
    std::string body;
    controller().RequestWithIpAndHost("http://" + host + "/mirror/" + host, server_.Authority(),
                                      host,
                                      [&body](ByteArray bytes) { body = bytes.ToUTF8String(); });
    ASSERT_TRUE(FramesUntil([&] { return !body.empty(); }));
    EXPECT_EQ(body, "/mirror/" + host + " for " + host);
}

TEST_F(HttpControllerTest, RefusesWhatItCannotStart) {
    Outcome outcome;
    EXPECT_FALSE(DownLoad("ftp://example/file", outcome));
    EXPECT_THAT(outcome.errors, ElementsAre("host is null url=ftp://example/file"));

    auto headers = std::make_shared<Request::HeaderMap>();
    controller().RequestWithIpAndHost(server_.Url("/file"), "127.0.0.1", "127.0.0.1", {}, {}, {},
                                      false, SimpleWWW::ConnectionType::Continued_Connect, headers);
    EXPECT_EQ(headers->at("Host"), "127.0.0.1");
    EXPECT_THROW(controller().RequestWithIpAndHost(
                     server_.Url("/file"), "127.0.0.1", "127.0.0.1", {}, {}, {}, false,
                     SimpleWWW::ConnectionType::Continued_Connect, headers),
                 std::invalid_argument);

    engine::Engine::DestroyImmediate(&controller().transport()->sceneObject());
    Frame();
    EXPECT_FALSE(DownLoad(server_.Url("/file"), outcome));
    EXPECT_FALSE(controller().UpLoad(server_.Url("/up"), {1, 2}));
    EXPECT_EQ(CountLogs("Http Controller is NULL "), 1u);
    EXPECT_EQ(CountLogs("Http Controller is null "), 1u);
}

TEST(HostFromUrl, TakesTheAuthorityAfterTheFirstDoubleSlash) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://a.com/x/y", "a.com"},
        {"https://a.com:8080", "a.com:8080"},
        {"http://user@a.com:81/x", "user@a.com:81"},
        {"http:///a//b/c", "a"},
        {"HTTP://a.com/x", ""},
        {"ftp://a.com/x", ""},
        {"see http://", ""},
        {"//cdn/x?u=http://y", "cdn"},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(StringHelper::GetHostFromUrl(url), host) << url;
}

TEST(LogExcerpt, OutsideTextIsCutAndEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"1.2.3.4;5.6.7.8", "1.2.3.4;5.6.7.8"},
        {"请求超时", "请求超时"},
        {std::string("a\0\\\x7f\n", 5), "a\\x00\\x5c\\x7f\\x0a"},
        {"a\xff", "a\uFFFD"},
        {std::string(kLogExcerptBytes, 'a'), std::string(kLogExcerptBytes, 'a')},
        {std::string(kLogExcerptBytes + 1, 'a'),
         std::string(kLogExcerptBytes, 'a') + "...(129 bytes)"},
    };
    for (const auto& [text, excerpt] : cases)
        EXPECT_EQ(LogExcerpt(text), excerpt) << text;
}

TEST(HttpDnsAnswer, OnlyAnIpv4AddressWithAnOptionalPortCounts) {
    const std::pair<const char*, const char*> cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"1.2.3.4;5.6.7.8", "1.2.3.4"},
        {"10.0.0.1:8080;x", "10.0.0.1:8080"},
        {"", ""},
        {" 1.2.3.4", ""},
        {"1.2.3", ""},
        {"1.2.3.4.5", ""},
        {"01.2.3.4", ""},
        {"1.2.3.4:0", ""},
        {"1.2.3.4:65536", ""},
        {"1.2.3.4:", ""},
        {"evil.com/1.2.3.4", ""},
        {"1.2.3.4@evil", ""},
    };
    for (const auto& [answer, chosen] : cases)
        EXPECT_EQ(HttpDns::ChooseAddress(answer), chosen) << answer;
    EXPECT_EQ(HttpDns::QueryUrl("1.2.3.4:80", "a.com:81&x=#/"),
              "http://1.2.3.4:80/d?dn=a.com%3A81%26x%3D%23%2F");
}

}  // namespace
}  // namespace Tessel::testing
