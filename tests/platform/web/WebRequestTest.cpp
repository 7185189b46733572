/*
 * These tests follow a WebRequest from creation through Send to its one ending, without a network.
 * The file tests read a small file on disk through the backend for local paths. The manual tests
 * register their own backend for the scheme "manual", which merely keeps the request, so that the
 * test decides when and on which thread it completes. A request takes its headers before Send, and
 * its results are read once isDone is true.
 */
#include "platform/web/WebRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/web/FileWebBackend.h"
#include "platform/web/WebBackend.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) for a request that a worker completes.
bool WaitDone(const WebRequest& request) {
    for (int i = 0; i < 2000 && !request.isDone(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    return request.isDone();
}

class FileFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together give each test its own directory, so parallel runs
        // don't delete each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("tessel-web-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The space in the name is there for the test of percent-escaped addresses.
        std::filesystem::create_directories(dir_ / "with space");
        std::ofstream(dir_ / "with space" / "a.txt", std::ios::binary) << "hello";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string file() const { return (dir_ / "with space" / "a.txt").string(); }

    std::filesystem::path dir_;
};

TEST_F(FileFixture, ReadsLocalPathsAndFileAddresses) {
    // The fifth address has its space written as %20 and must be decoded to find the file. The
    // others cover a bare path, the scheme in capitals and "localhost" as host.
    std::string escaped = file();
    escaped.replace(escaped.find("with space"), 10, "with%20space");
    for (const std::string& url : {file(), "file://" + file(), "FILE://" + file(),
                                   "file://localhost" + file(), "file://" + escaped}) {
        auto request = WebRequest::Get(url);
        request->Send();
        ASSERT_TRUE(WaitDone(*request)) << url;
        // The error is dereferenced only when the expectation fails, which means there is one: the
        // message is not evaluated otherwise.
        EXPECT_FALSE(request->error().has_value()) << url << ": " << *request->error();
        EXPECT_EQ(request->text(), "hello") << url;
        EXPECT_EQ(request->progress(), 1.f);
    }
}

TEST_F(FileFixture, MissingFilesAndUnsupportedRequestsFinishWithAnError) {
    const std::string missing = (dir_ / "missing.txt").string();
    // The checks after the loop use positions 0 and 4, so new cases belong at the end. In the
    // third, "%00" decodes to a zero byte, where a C string would end and leave the name of the
    // existing file; the request must fail and not return that file.
    const std::shared_ptr<WebRequest> requests[] = {
        WebRequest::Get(missing),
        WebRequest::Get(dir_.string()),  // a directory
        WebRequest::Get("file://" + file() + "%00.png"),
        WebRequest::Post(file(), std::string("body")),
        WebRequest::Get("gopher://example/x"),
    };
    for (const auto& request : requests) {
        request->Send();
        ASSERT_TRUE(WaitDone(*request)) << request->url();
        ASSERT_TRUE(request->error().has_value()) << request->url();
        EXPECT_FALSE(request->error()->empty());
        EXPECT_TRUE(request->data().empty()) << request->url();
    }
    EXPECT_NE(requests[0]->error()->find(missing), std::string::npos);
    EXPECT_NE(requests[4]->error()->find("gopher"), std::string::npos);
}

TEST(WebBackendsTest, SchemeOfAddresses) {
    const struct {
        const char* url;
        const char* scheme;
    } cases[] = {
        {"http://host/a", "http"}, {"HTTPS://host/a", "https"},   {"file:///tmp/a", "file"},
        {"/tmp/a", "file"},        {"relative/a.txt", "file"},    {"C://a", "file"},
        {"dir/x://y", "file"},     {"svn+ssh://host", "svn+ssh"}, {"", "file"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WebBackends::SchemeOf(c.url), c.scheme) << c.url;
    }
}

// A backend the test completes by hand, as a network backend would from its thread.
class ManualBackend final : public WebBackend {
  public:
    // Keeps only the latest request and shares its ownership, so that request stays alive until
    // the next one is started.
    void Start(const std::shared_ptr<WebRequest>& request) override { started = request; }
    std::shared_ptr<WebRequest> started;
};

class ManualFixture : public ::testing::Test {
  protected:
    void SetUp() override { WebBackends::Register("manual", backend_); }
    // The registry is static and outlasts the fixture, so the entry is set back to null after each
    // test.
    void TearDown() override { WebBackends::Register("manual", nullptr); }
    std::shared_ptr<ManualBackend> backend_ = std::make_shared<ManualBackend>();
};

TEST_F(ManualFixture, BackendSeesTheRequestAndCompletesItFromAnotherThread) {
    auto request = WebRequest::Post("manual://host/path", std::string("a=1"));
    request->SetRequestHeader("Content-Type", "application/x-www-form-urlencoded");
    request->Send();
    // Checked right after Send, so the backend is called on the sending thread before Send
    // returns.
    ASSERT_EQ(backend_->started, request);
    EXPECT_EQ(request->method(), "POST");
    EXPECT_EQ(request->requestHeaders().at("Content-Type"), "application/x-www-form-urlencoded");
    // A request can be sent once, and its headers are fixed from then on, because a backend may be
    // reading them on another thread.
    EXPECT_THROW(request->Send(), std::logic_error);
    EXPECT_THROW(request->SetRequestHeader("X", "1"), std::logic_error);

    request->ReportProgress(0.25f);
    EXPECT_FLOAT_EQ(request->progress(), 0.25f);
    EXPECT_FALSE(request->isDone());

    // The thread holds its own shared pointer, which keeps the request alive while it completes
    // it.
    std::thread worker([request] {
        WebResponse response;
        response.responseCode = 200;
        response.headers["Content-Length"] = "2";
        response.data = {'o', 'k'};
        request->Complete(std::move(response));
        // The first ending wins: the checks after the join still find no error and status 200.
        request->Fail("a second ending is ignored");
    });
    worker.join();
    ASSERT_TRUE(request->isDone());
    EXPECT_FALSE(request->error().has_value());
    EXPECT_EQ(request->responseCode(), 200);
    EXPECT_EQ(request->responseHeaders().at("Content-Length"), "2");
    EXPECT_EQ(request->text(), "ok");
}

TEST_F(ManualFixture, NothingIsReadableBeforeDoneAndReleaseDropsTheData) {
    auto running = WebRequest::Get("manual://a");
    running->Send();
    auto finished = WebRequest::Get("manual://b");
    finished->Send();

    WebResponse response;
    response.data = {'x'};
    response.error = "server said no";
    // Passed as a copy, because the same response is used again for the other request below.
    finished->Complete(response);
    EXPECT_EQ(*finished->error(), "server said no");
    finished->Release();
    EXPECT_TRUE(finished->data().empty());
    // Release gives up the data only; the error can still be read.
    EXPECT_EQ(*finished->error(), "server said no");

    EXPECT_FALSE(running->error().has_value());
    EXPECT_TRUE(running->data().empty());
    running->Release();
    // A completion after Release still has to mark the request as done, or whoever waits for it
    // would wait forever.
    running->Complete(response);
    EXPECT_TRUE(running->isDone());
    EXPECT_TRUE(running->data().empty());  // released while running: response discarded
}

// Release and completion racing on two threads: a request released before it is done,
// by any margin, must end without its data (a completer that misses the release would
// keep the response alive for good).
TEST_F(ManualFixture, AReleaseRacingTheCompletionAlwaysDropsTheData) {
    // Passes a bare pointer, without ownership, to the completing thread. The main loop keeps its
    // shared pointer until it has seen the request done.
    std::atomic<WebRequest*> handoff{nullptr};
    std::atomic<bool> stop{false};
    std::thread completer([&] {
        while (!stop.load()) {
            // Taking the pointer and clearing the slot is one atomic step, so each request is
            // completed once.
            WebRequest* request = handoff.exchange(nullptr);
            if (!request) {
                std::this_thread::yield();
                continue;
            }
            WebResponse response;
            response.data = {'x'};
            request->Complete(std::move(response));
        }
    });
    int kept = 0;
    int releasedWhileRunning = 0;
    for (int i = 0; i < 100000; ++i) {
        auto request = WebRequest::Get("manual://race");
        request->Send();
        handoff.store(request.get());
        // The delay changes from round to round to shift the moment of the release against the
        // completion: round 100 spins 100 % 97 = 3 times.
        std::atomic<int> spin{0};  // a delay of 0 to 96 steps between send and release
        while (spin.fetch_add(1, std::memory_order_relaxed) < i % 97) {
        }
        // This is a snapshot; the request may still finish before the next line. The data must be
        // gone either way, so the value is only counted.
        const bool running = !request->isDone();
        request->Release();
        releasedWhileRunning += running;
        // The data may be looked at only after the completion, which can come later than the
        // release.
        while (!request->isDone())
            std::this_thread::yield();
        kept += !request->data().empty();
    }
    stop = true;
    completer.join();
    EXPECT_EQ(kept, 0) << "of " << releasedWhileRunning << " released while running";
    // If no release had come before its completion, the zero above would prove nothing about the
    // race.
    EXPECT_GT(releasedWhileRunning, 0);
}

}  // namespace
}  // namespace engine
