// The transfer component against a real loopback server; the inactivity window runs on
// a clock the tests advance.

#include "net/http/SimpleWWW.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "tests/net_http/HttpFixture.h"

namespace Tessel::testing {
namespace {

using ::testing::ElementsAre;
using Type = SimpleWWW::ConnectionType;

// Collects what one transfer reports through its callbacks. Because count() adds bodies and
// errors, waiting for count() == 1 ends on success and failure alike, and a transfer that reported
// twice would show up as 2.
struct Outcome {
    std::vector<std::string> bodies;
    std::vector<std::string> errors;
    std::vector<float> progress;
    std::size_t count() const { return bodies.size() + errors.size(); }
};

class SimpleWWWTest : public HttpFixture {
  protected:
    void SetUp() override {
        HttpFixture::SetUp();
        auto& http = server_.server();
        http.Get("/text", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("plain body", "text/plain");
        });
        http.Get("/gzip", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(Gzip("packed body"), "application/octet-stream");
        });
        http.Get("/fail", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
        });
        http.Get("/page", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>maintenance</body></html>", "text/html");
        });
        http.Post("/up", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(uploadMutex_);
            uploaded_ = request.body;
            response.set_content("ok", "text/plain");
        });
        http.Post("/up-fail", [](const httplib::Request&, httplib::Response& response) {
            response.status = 403;
        });
        http.Get("/bomb", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(bomb_, "application/octet-stream");
        });
        server_.Stall("/stall");
        server_.Drip("/drip", 4, 1000);
        server_.DripChunked("/chunked", 4, 1000);
        server_.Drip("/gate", 1, 10);
        server_.Endless("/endless");
        server_.Endless("/endless-announced", std::size_t{2} << 30);
        server_.Start();
        www_ = engine::SceneObject::Create("SimpleWWW")->AddComponent<SimpleWWW>();
        www_->SetClock([this] { return now_; });
    }

    std::shared_ptr<Request> Receive(const std::string& path, Outcome& outcome,
                                     bool uncompress = false, Type type = Type::Continued_Connect,
                                     Request::HeaderTable headers = nullptr) {
        auto request = std::make_shared<Request>("GET", server_.Url(path), std::move(headers));
        ReceiveInto(request, outcome, uncompress, type);
        return request;
    }
    void ReceiveInto(const std::shared_ptr<Request>& request, Outcome& outcome,
                     bool uncompress = false, Type type = Type::Continued_Connect) {
        www_->Receive(
            request,
            [&outcome](Request::Bytes bytes) {
                outcome.bodies.emplace_back(bytes->begin(), bytes->end());
            },
            [&outcome](float progress) { outcome.progress.push_back(progress); },
            [&outcome](std::string error) { outcome.errors.push_back(std::move(error)); },
            uncompress, type);
    }
    void Advance(double seconds) {
        now_ += static_cast<std::int64_t>(seconds * SimpleWWW::kTicksPerSecond);
    }

    // 8 MiB of zeros, gzipped to a few KiB.
    const std::string bomb_ = Gzip(std::string(8 << 20, '\0'));
    SimpleWWW* www_ = nullptr;
    std::mutex uploadMutex_;
    std::string uploaded_;
    std::int64_t now_ = 1'000'000'000;
};

TEST_F(SimpleWWWTest, DeliversTheBodyAfterAFinalProgressOfOne) {
    Outcome outcome;
    Receive("/text", outcome);
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    EXPECT_THAT(outcome.bodies, ElementsAre("plain body"));
    ASSERT_FALSE(outcome.progress.empty());
    EXPECT_EQ(outcome.progress.back(), 1.f);
    // The first transfer takes slot 0, so a null there shows that finishing released it.
    EXPECT_EQ(www_->requestList()[0], nullptr);
}

TEST_F(SimpleWWWTest, GunzipsOnlyWhenAskedAndDeliversUndecompressableBodiesAsTheyAre) {
    struct Case {
        const char* path;
        bool uncompress;
        std::string body;
        bool errorLogged;
    } cases[] = {
        {"/gzip", true, "packed body", false},
        {"/gzip", false, Gzip("packed body"), false},
        {"/text", true, "plain body", true},
    };
    for (const Case& c : cases) {
        log_.Clear();
        Outcome outcome;
        auto request = Receive(c.path, outcome, c.uncompress);
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; })) << c.path;
        EXPECT_THAT(outcome.bodies, ElementsAre(c.body)) << c.path;
        EXPECT_EQ(request->exception().has_value(), c.errorLogged) << c.path;
        EXPECT_EQ(log_.At(engine::LogSeverity::Error).size(), c.errorLogged ? 1u : 0u) << c.path;
        EXPECT_EQ(outcome.progress.back(), 1.f);
        if (c.uncompress) {
            EXPECT_THROW(request->Uncompress(), std::logic_error) << "a request gunzips once";
        }
    }
}

TEST_F(SimpleWWWTest, AFailingServerGetsThreeAttemptsAndOneError) {
    Outcome outcome;
    Receive("/fail", outcome);
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    // Runs on after the error so that a fourth attempt or a second callback would have time to
    // appear before the counts are checked.
    Frames(30);
    EXPECT_THAT(outcome.errors, ElementsAre("HTTP/1.1 500 Internal Server Error"));
    EXPECT_EQ(server_.Seen("/fail").size(), 3u);
    const std::string url = server_.Url("/fail");
    // The logged time numbers the retries, not the attempts: three attempts give two lines, 1 and
    // 2, and the shorter prefix below confirms there is no third.
    EXPECT_EQ(CountLogs("Try again Link url : " + url + " , time : 1"), 1u);
    EXPECT_EQ(CountLogs("Try again Link url : " + url + " , time : 2"), 1u);
    EXPECT_EQ(CountLogs("Try again"), 2u);
}

TEST_F(SimpleWWWTest, AStalledServerTimesOutThreeTimes) {
    Outcome outcome;
    Receive("/stall", outcome);
    // Each attempt gets just over 15 s of the clock once the server has it.
    ASSERT_TRUE(FramesUntil([&] {
        // A passTime line is logged per timeout, so more requests seen than lines logged means an
        // attempt is waiting. With 1 seen and 0 logged the clock jumps 15.5 s; the next frame logs
        // the timeout, and at 1 to 1 the clock rests until the retry arrives. This keeps each
        // logged time at exactly 15.5.
        if (server_.Seen("/stall").size() > CountLogs("passTime="))
            Advance(15.5);
        return outcome.count() == 1;
    }));
    EXPECT_THAT(outcome.errors, ElementsAre("请求超时"));
    EXPECT_EQ(server_.Seen("/stall").size(), 3u);
    // The third timeout ends in the error callback instead of a retry, which is why there are two
    // of these lines but three passTime lines.
    EXPECT_EQ(CountLogs("TimeOut Try again Link url : " + server_.Url("/stall")), 2u);
    EXPECT_EQ(CountLogs("passTime=15.5 checkTime=15"), 3u);
}

TEST_F(SimpleWWWTest, ASlowBodyThatKeepsProgressingNeverTimesOut) {
    Outcome outcome;
    Receive("/drip", outcome);
    for (int chunk = 0; chunk < 4 && outcome.count() == 0; ++chunk) {
        const std::size_t seen = outcome.progress.size();
        server_.AllowChunk();
        // Waits for a new progress report that includes the chunk just released: for chunk 1
        // progress must pass 0.25, which takes the second of four chunks. Advancing earlier could
        // add two 14 s steps to one window. The finished case is accepted too, since the last
        // chunk may complete the transfer first.
        ASSERT_TRUE(FramesUntil([&] {
            return outcome.count() == 1 ||
                   (outcome.progress.size() > seen && outcome.progress.back() > 0.25f * chunk);
        }));
        // Stays under the 15 s limit per step while four steps add up to 56 s, so the test passes
        // only if progress restarts the window.
        Advance(14.0);
    }
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    EXPECT_EQ(outcome.bodies.at(0).size(), 4000u);
    EXPECT_EQ(CountLogs("TimeOut"), 0u);
    EXPECT_EQ(server_.Seen("/drip").size(), 1u);
}

TEST_F(SimpleWWWTest, AChunkedBodyThatKeepsArrivingNeverTimesOut) {
    Outcome outcome;
    const auto request = Receive("/chunked", outcome);
    // A chunk every 10 s of the clock, 40 s in all, never 15 s without bytes. The clock
    // stands still until the transfer has seen each chunk (the last one ends it), however
    // slow the machine.
    for (std::uint64_t chunk = 1; chunk <= 4; ++chunk) {
        server_.AllowChunk();
        ASSERT_TRUE(FramesUntil([&] {
            return request->bytesSeen >= chunk * 1000 || outcome.count() > 0;
        })) << chunk;
        for (int frame = 0; frame < 40 && outcome.count() == 0; ++frame) {
            Advance(0.25);
            Frame(0.1f);
        }
    }
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    ASSERT_THAT(outcome.bodies, ElementsAre(std::string(4000, 'x')));
    EXPECT_EQ(CountLogs("TimeOut"), 0u);
    EXPECT_EQ(server_.Seen("/chunked").size(), 1u);
}

TEST_F(SimpleWWWTest, BodiesBeyondTheLimitAreErrorsNeverDeliveredBytes) {
    const std::string tooLarge = "the response body is larger than the limit of ";
    struct Case {
        const char* path;
        std::size_t limit;
        bool uncompress;
        std::string error;  // "" when the body arrives
        std::size_t attempts;
    } cases[] = {
        {"/endless", 1 << 20, false, tooLarge + "1048576 bytes", 3},
        {"/endless-announced", Request::MAX_BODY_SIZE, false,
         tooLarge + std::to_string(Request::MAX_BODY_SIZE) + " bytes", 3},
        {"/bomb", 1 << 20, true, "the decompressed body is larger than the limit of 1048576 bytes",
         1},
        {"/bomb", 8 << 20, true, "", 1},
    };
    for (const Case& c : cases) {
        log_.Clear();
        const std::size_t seenBefore = server_.Seen(c.path).size();
        Outcome outcome;
        auto request = std::make_shared<Request>("GET", server_.Url(c.path), nullptr);
        request->maxBodySize = c.limit;
        ReceiveInto(request, outcome, c.uncompress);
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; })) << c.path;
        Frames(20);
        EXPECT_EQ(outcome.count(), 1u) << c.path;
        if (c.error.empty()) {
            ASSERT_EQ(outcome.bodies.size(), 1u);
            EXPECT_EQ(outcome.bodies[0], std::string(8 << 20, '\0'));
        } else {
            EXPECT_THAT(outcome.errors, ElementsAre(c.error)) << c.path;
        }
        EXPECT_EQ(server_.Seen(c.path).size() - seenBefore, c.attempts) << c.path;
    }
}

// A callback that raises (as a script's error does) ends its routine; the table slot and
// the inactivity window go all the same.
TEST_F(SimpleWWWTest, CallbacksThatRaiseStillEndTheirTransfers) {
    struct Case {
        const char* path;
        const char* raising;
        bool uncompress;
    } cases[] = {
        {"/text", "bytes", false},
        {"/text", "progress", false},
        {"/page", "error", false},
        {"/gzip", "bytes", true},
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<Request>> requests;
        int calls = 0;
        const auto raise = [&calls] {
            ++calls;
            throw std::runtime_error("a script error");
        };
        const std::string raising = c.raising;
        for (int i = 0; i < SimpleWWW::kRequestSlots + 5; ++i) {
            requests.push_back(std::make_shared<Request>("GET", server_.Url(c.path), nullptr));
            www_->Receive(
                requests.back(),
                [&](Request::Bytes) {
                    if (raising == "bytes")
                        raise();
                },
                [&](float) {
                    if (raising == "progress")
                        raise();
                },
                [&](std::string) {
                    if (raising == "error")
                        raise();
                },
                c.uncompress, Type::Continued_Connect);
        }
        ASSERT_TRUE(FramesUntil([&] { return calls == SimpleWWW::kRequestSlots + 5; }))
            << c.raising;
        Frames(3);
        Advance(100);
        for (const auto& request : requests) {
            EXPECT_FALSE(www_->CheckRequestTimeout(request, request->progress))
                << c.raising << ": the window is gone";
            EXPECT_EQ(request.use_count(), 1) << c.raising;
        }
        auto probe = std::make_shared<Request>("GET", "http://x/", nullptr);
        EXPECT_EQ(www_->AddRequstList(probe), 0) << c.raising;
        www_->ClearRequstList(0);
    }
}

TEST_F(SimpleWWWTest, ARequestGunzippedOnceGetsOneErrorWhenUsedAgain) {
    Outcome first, second;
    auto request = Receive("/gzip", first, true);
    ASSERT_TRUE(FramesUntil([&] { return first.count() == 1; }));
    ReceiveInto(request, second, true);
    ASSERT_TRUE(FramesUntil([&] { return second.count() == 1; }));
    Frames(20);
    EXPECT_THAT(first.bodies, ElementsAre("packed body"));
    EXPECT_THAT(second.errors, ElementsAre("Request has already completed."));
    EXPECT_TRUE(second.bodies.empty());
    for (const auto& slot : www_->requestList())
        EXPECT_EQ(slot, nullptr);
}

// The route sets no failing status, so it is the HTML content that turns the reply into an error,
// with the page itself as the error text.
TEST_F(SimpleWWWTest, AnHtmlPageIsAnErrorWithoutRetry) {
    Outcome outcome;
    Receive("/page", outcome);
    ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
    Frames(30);
    EXPECT_THAT(outcome.errors, ElementsAre("<html><body>maintenance</body></html>"));
    EXPECT_EQ(server_.Seen("/page").size(), 1u);
}

// Short_Connect forces "close", replacing a caller's header even when its name is in another case;
// Continued_Connect passes the caller's headers on as they are. The header count catches a second
// Connection line sent beside the first.
TEST_F(SimpleWWWTest, ConnectionTypesDecideTheConnectionHeader) {
    struct Case {
        Type type;
        Request::HeaderMap headers;
        std::string connection;  // "" when none is sent
    } cases[] = {
        {Type::Continued_Connect, {{"A", "b"}}, ""},
        {Type::Short_Connect, {{"A", "b"}}, "close"},
        {Type::Short_Connect, {{"A", "b"}, {"connection", "keep-alive"}}, "close"},
        {Type::Continued_Connect, {{"A", "b"}, {"Connection", "keep-alive"}}, "keep-alive"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Outcome outcome;
        // The component gets a fresh table per case, so comparing its size with the original
        // reveals whether "close" was added to the caller's table instead of to a copy.
        auto headers = std::make_shared<Request::HeaderMap>(cases[i].headers);
        Receive("/text", outcome, false, cases[i].type, headers);
        ASSERT_TRUE(FramesUntil([&] { return outcome.count() == 1; }));
        // The server keeps the requests of earlier cases, so case i is entry i.
        const SeenRequest seen = server_.Seen("/text").at(i);
        EXPECT_EQ(seen.Header("A"), "b") << i;
        EXPECT_EQ(seen.HeaderCount("Connection"), cases[i].connection.empty() ? 0u : 1u) << i;
        EXPECT_EQ(seen.Header("Connection"), cases[i].connection) << i;
        EXPECT_EQ(headers->size(), cases[i].headers.size()) << "the caller's table is unchanged";
    }
}

TEST_F(SimpleWWWTest, UploadsSendTheBodyWithFixedHeadersAndFreeTheirSlot) {
    const std::vector<uint8_t> body = {'h', 'e', 'l', 'l', 'o'};
    int done = 0;
    std::vector<std::string> errors;
    // Both uploads are started before any frame runs, one to succeed and one to fail, so the slot
    // check at the end covers both ways of finishing.
    for (const char* path : {"/up", "/up-fail"}) {
        www_->Send(
            std::make_shared<Request>("POST", server_.Url(path), nullptr), body,
            [&done] { ++done; }, [&errors](std::string error) { errors.push_back(error); });
    }
    ASSERT_TRUE(FramesUntil([&] { return done + errors.size() == 2; }));
    EXPECT_EQ(done, 1);
    EXPECT_THAT(errors, ElementsAre("HTTP/1.1 403 Forbidden"));
    const SeenRequest seen = server_.Seen("/up").at(0);
    EXPECT_EQ(seen.method, "POST");
    {
        std::lock_guard lock(uploadMutex_);
        EXPECT_EQ(uploaded_, "hello");
    }
    // The request was built with a null header table, so these headers come from Send itself; the
    // length 5 is that of "hello".
    EXPECT_EQ(seen.Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(seen.Header("Content-Length"), "5");
    EXPECT_EQ(seen.Header("Connection"), "close");
    for (const auto& slot : www_->requestList())
        EXPECT_EQ(slot, nullptr);
}

TEST_F(SimpleWWWTest, TwentyOneTransfersAtOnceAllFinishThe21stUntracked) {
    // Sized up front because the callbacks hold references to the elements; growing the vector
    // later would leave them dangling.
    std::vector<Outcome> outcomes(21);
    std::vector<std::shared_ptr<Request>> requests;
    for (Outcome& outcome : outcomes)
        requests.push_back(Receive("/gate", outcome));
    for (int i = 0; i < SimpleWWW::kRequestSlots; ++i)
        EXPECT_EQ(www_->requestList()[i], requests[i]);
    // Waiting until the server has all 21 before opening the gate proves that they overlap, and
    // that the one without a slot was sent as well.
    ASSERT_TRUE(FramesUntil([&] { return server_.Seen("/gate").size() == 21; }));
    server_.AllowChunk();
    ASSERT_TRUE(FramesUntil([&] {
        std::size_t finished = 0;
        for (const Outcome& outcome : outcomes)
            finished += outcome.count();
        return finished == 21;
    }));
    for (const Outcome& outcome : outcomes)
        EXPECT_THAT(outcome.bodies, ElementsAre("xxxxxxxxxx"));
    for (const auto& slot : www_->requestList())
        EXPECT_EQ(slot, nullptr);
}

TEST_F(SimpleWWWTest, DestroyingTheComponentStopsTransfersWithoutCallbacks) {
    Outcome outcome;
    auto request = Receive("/stall", outcome);
    ASSERT_TRUE(FramesUntil([&] { return server_.Seen("/stall").size() == 1; }));
    engine::Engine::Destroy(&www_->sceneObject());
    Frames(5);
    // Far beyond the 15 s window, so a routine that was still running would time out, retry and
    // finally report an error.
    Advance(100);
    Frames(30);
    EXPECT_EQ(outcome.count(), 0u);
    // The remaining reference is the test's own pointer.
    EXPECT_EQ(request.use_count(), 1) << "the routine and the table let go of the request";
}

TEST_F(SimpleWWWTest, QuittingMarksTheTransfersInFlightAndStopsNothing) {
    Outcome stalled, finished;
    auto inFlight = Receive("/stall", stalled);
    auto done = Receive("/text", finished);
    // Lets the second transfer finish and leave the table, so that Quit finds just the stalled one
    // to mark.
    ASSERT_TRUE(FramesUntil([&] { return finished.count() == 1; }));
    engine::Engine::Get().Quit();
    EXPECT_TRUE(inFlight->isAppQuit);
    EXPECT_FALSE(done->isAppQuit) << "no longer in the table";
    EXPECT_EQ(www_->requestList()[0], inFlight);
}

TEST_F(SimpleWWWTest, TheTableHasTwentySlotsAndIgnoresMinusOne) {
    std::vector<std::shared_ptr<Request>> requests;
    for (int i = 0; i < 21; ++i) {
        requests.push_back(std::make_shared<Request>("GET", "http://x/", nullptr));
        EXPECT_EQ(www_->AddRequstList(requests.back()), i < 20 ? i : -1);
    }
    // If -1 cleared anything, the final call could return a slot other than 7, the one slot freed
    // on purpose.
    www_->ClearRequstList(-1);
    www_->ClearRequstList(7);
    EXPECT_EQ(www_->AddRequstList(requests[20]), 7);
}

TEST_F(SimpleWWWTest, TheInactivityWindowRestartsOnProgressButMeasuresFromTheOldStart) {
    auto request = std::make_shared<Request>("GET", "http://x/", nullptr);
    EXPECT_FALSE(www_->CheckRequestTimeout(request, 0.f)) << "no window";
    www_->AddRequestTimeout(request);
    Advance(15.0);
    EXPECT_FALSE(www_->CheckRequestTimeout(request, 0.f)) << "15 s is not more than 15 s";
    Advance(1.0);
    // Elapsed time is compared before the new progress counts: the call reports a timeout at 16 s,
    // yet also stores 0.5 and restarts the window. The next check therefore sees 10 s, not 26.
    EXPECT_TRUE(www_->CheckRequestTimeout(request, 0.5f)) << "16 s since the old start";
    EXPECT_EQ(request->progress, 0.5f);
    Advance(10.0);
    EXPECT_FALSE(www_->CheckRequestTimeout(request, 0.5f)) << "10 s since the restart";
    www_->RemoveRequestTimeout(request);
    Advance(100.0);
    // Without a window the check is false however much time has passed, here 110 s since the last
    // restart.
    EXPECT_FALSE(www_->CheckRequestTimeout(request, 0.5f));
}

}  // namespace
}  // namespace Tessel::testing
