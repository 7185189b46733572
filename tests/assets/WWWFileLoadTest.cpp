/*
 * Checks the blocking and the callback form of a file loader, using a fake web backend and real
 * files on disk. The fixture registers one backend under two schemes, so the URL's scheme alone
 * decides whether a request completes inside Start or waits in the pending list until a test
 * completes it. Sleeps are recorded instead of slept, so the time-out case runs at once and its
 * waits can be counted. The local-file test goes back to real sleeping.
 */
#include "assets/WWWFileLoad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/engine/SceneObject.h"
#include "platform/web/WebBackend.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using testing::LogCapture;

// "instant://" requests finish inside Send; "never://" requests never finish.
class TestBackend final : public engine::WebBackend {
  public:
    void Start(const std::shared_ptr<engine::WebRequest>& request) override {
        if (engine::WebBackends::SchemeOf(request->url()) == "instant") {
            engine::WebResponse response;
            response.data = {'o', 'k'};
            request->Complete(std::move(response));
        } else {
            // Sharing ownership keeps the request alive after the loader has given up on it, so a
            // test can still inspect or complete it.
            pending.push_back(request);
        }
    }
    std::vector<std::shared_ptr<engine::WebRequest>> pending;
};

class WWWFileLoadTest : public testing::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::WebBackends::Register("instant", backend_);
        engine::WebBackends::Register("never", backend_);
        loader_ = engine::SceneObject::Create("Launcher")->AddComponent<WWWFileLoad>();
        loader_->SetSleepFunction(
            [this](std::chrono::milliseconds interval) { sleeps_.push_back(interval); });
    }
    void TearDown() override {
        // Registration goes through static calls and is not tied to this fixture, so both schemes
        // are reset before the next test brings its own backend.
        engine::WebBackends::Register("instant", nullptr);
        engine::WebBackends::Register("never", nullptr);
        EngineTest::TearDown();
    }

    std::shared_ptr<TestBackend> backend_ = std::make_shared<TestBackend>();
    WWWFileLoad* loader_ = nullptr;
    std::vector<std::chrono::milliseconds> sleeps_;
};

TEST_F(WWWFileLoadTest, DeliveredAtOnceReturnsOnTheFirstTest) {
    const auto request = loader_->Load("instant://a");
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->text(), "ok");
    EXPECT_TRUE(sleeps_.empty());
}

TEST_F(WWWFileLoadTest, NeverFinishingReadTimesOutAfter601Tests) {
    LogCapture log;
    EXPECT_EQ(loader_->Load("never://slow"), nullptr);
    // If every wait is 5 ms like the first, this is 601 x 5 = 3005 ms of blocking, about three
    // seconds.
    EXPECT_EQ(sleeps_.size(), 601u);
    EXPECT_EQ(sleeps_.front(), std::chrono::milliseconds(5));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, "WWWFileLoad.Load time out--> never://slow");
    EXPECT_EQ(log.entries()[0].severity, engine::LogSeverity::Error);
    // Left running: neither finished nor released.
    ASSERT_EQ(backend_->pending.size(), 1u);
    EXPECT_FALSE(backend_->pending[0]->isDone());
}

TEST_F(WWWFileLoadTest, LocalFilesAreReadAndMissingOnesReturnedWithTheirError) {
    loader_->SetSleepFunction({});  // real sleeps: the worker pool reads the file
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tessel-wwwfileload-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(dir / "resconfig.jz", std::ios::binary) << "bytes";

    const auto found = loader_->Load((dir / "resconfig.jz").string());
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(found->error().has_value());
    EXPECT_EQ(found->text(), "bytes");

    const auto missing = loader_->Load((dir / "missing").string());
    // A failed read still returns its request, with an error and no data; nullptr is the result of
    // a time-out.
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->error().has_value());
    EXPECT_TRUE(missing->data().empty());
    std::filesystem::remove_all(dir);
}

TEST_F(WWWFileLoadTest, AsyncLoadCallsBackOnceTheRequestHasFinished) {
    std::vector<WWWFileLoad::Request> delivered;
    loader_->AsyncLoad("never://later",
                       [&](const WWWFileLoad::Request& request) { delivered.push_back(request); });
    loader_->AsyncLoad("instant://now", {});  // no callback: nothing to call
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
    }
    EXPECT_TRUE(delivered.empty());
    // Only the unfinished request is here, since the instant one completed inside Start.
    ASSERT_EQ(backend_->pending.size(), 1u);

    engine::WebResponse response;
    response.error = "refused";
    backend_->pending[0]->Complete(response);
    Frame();
    ASSERT_EQ(delivered.size(), 1u);
    // The callback receives the same request object the backend was given, and a failed request is
    // delivered like a successful one.
    EXPECT_EQ(delivered[0], backend_->pending[0]);
    EXPECT_EQ(*delivered[0]->error(), "refused");
    Frame();
    EXPECT_EQ(delivered.size(), 1u);
}

}  // namespace
}  // namespace Tessel
