/*
 * Drives a component that copies logged errors into the Text on the same scene object. The fixture
 * puts both on one object, the label first, and the tests write to the engine log and then read
 * the label and the component's output and stack. Errors logged on the test's own thread must show
 * at once, while those from other threads wait for the next Frame(). The last two tests cover the
 * end of the component's life, with the log quiet and with workers still writing.
 */
#include "core/ShowLogToScreen.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/engine/SceneObject.h"
#include "platform/ui/Text.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {
namespace {

using engine::LogSeverity;
using ::testing::UnorderedElementsAre;

class ShowLogToScreenTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::SceneObject* object = engine::SceneObject::Create("diagnostics");
        label = object->AddComponent<engine::ui::Text>();
        label->SetText("ready");
        shower = object->AddComponent<ShowLogToScreen>();
    }

    engine::ui::Text* label = nullptr;
    ShowLogToScreen* shower = nullptr;
};

TEST_F(ShowLogToScreenTest, OnlyErrorsAndExceptionsReplaceTheLabel) {
    struct Case {
        LogSeverity severity;
        bool shown;
    };
    const Case cases[] = {{LogSeverity::Info, false},
                          {LogSeverity::Warning, false},
                          {LogSeverity::Error, true},
                          {LogSeverity::Exception, true}};
    for (const auto& c : cases) {
        // Resets the label, since a shown case would otherwise leave its text behind for the next
        // one.
        label->SetText("ready");
        LogCapture capture;
        engine::Log::Write(c.severity, "something happened", "at frame 7");
        EXPECT_EQ(label->text(), c.shown ? "something happened" : "ready")
            << engine::SeverityName(c.severity);
        if (c.shown) {
            EXPECT_EQ(shower->output(), "something happened");
            EXPECT_EQ(shower->stack(), "at frame 7");
            // The echo is logged from inside the dispatch of the error itself.
            EXPECT_THAT(
                capture.messages(),
                UnorderedElementsAre("something happened", "output:>>>>>>>something happened"));
        }
    }
}

TEST_F(ShowLogToScreenTest, AnErrorFromAnotherThreadIsShownByTheNextFrame) {
    LogCapture capture;
    std::thread worker([] { engine::Log::Error("socket lost"); });
    // Joining first proves the error was already logged, so a label still reading "ready" shows
    // that the update waits for a frame.
    worker.join();
    EXPECT_EQ(label->text(), "ready");
    Frame();
    EXPECT_EQ(label->text(), "socket lost");
    EXPECT_EQ(shower->output(), "socket lost");
}

TEST_F(ShowLogToScreenTest, StopsListeningWhenDestroyed) {
    engine::Engine::DestroyImmediate(shower);
    LogCapture capture;
    engine::Log::Error("after");
    EXPECT_EQ(label->text(), "ready");
    // Exactly one message means the echo line is gone too, not just the label update.
    EXPECT_EQ(capture.messages(), std::vector<std::string>{"after"});
}

// Workers keep logging errors while components are made and destroyed: no handler call
// may reach a freed component (ASan and TSan builds report one).
TEST_F(ShowLogToScreenTest, DestroyingItWhileWorkersLogIsSafe) {
    engine::Log::SetStderrEnabled(false);
    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t)
        workers.emplace_back([&] {
            while (!stop)
                engine::Log::Error("from a worker");
        });
    // Each round destroys the listener and attaches a new one to the label's object while three
    // threads keep logging.
    for (int i = 0; i < 200; ++i) {
        engine::Engine::DestroyImmediate(shower);
        Frame();  // frees the destroyed component
        shower = label->sceneObject().AddComponent<ShowLogToScreen>();
    }
    stop = true;
    for (auto& worker : workers)
        worker.join();
    engine::Log::SetStderrEnabled(true);
    // All workers have been joined, so this is the final error and must be the one left in
    // output() after the frame.
    std::thread([] { engine::Log::Error("last"); }).join();
    Frame();
    EXPECT_EQ(shower->output(), "last");
}

}  // namespace
}  // namespace Tessel::testing
