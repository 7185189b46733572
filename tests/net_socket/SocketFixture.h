#pragma once
// A main thread for socket clients: an empty engine with MainThreadRun, a log capture,
// and frame pumping with a generous real-time bound. A test ends once every worker
// thread has.

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/MainThreadRun.h"
#include "platform/engine/SceneObject.h"
#include "platform/net/BackgroundThreads.h"
#include "tests/core/EngineTest.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {

class SocketTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        engine::SceneObject::Create("launcher")->AddComponent<MainThreadRun>();
    }
    // Worker threads may still log after their client has gone; the capture must outlive
    // them.
    void TearDown() override {
        EXPECT_TRUE(WaitUntil([] { return net::RunningBackgroundThreads() == 0; }));
        EngineTest::TearDown();
    }

    // Runs frames (calling `perFrame` in each) until `done` holds or `limit` has passed.
    static bool FramesUntil(const std::function<bool()>& done,
                            const std::function<void()>& perFrame = {},
                            std::chrono::seconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Frame();
            if (perFrame)
                perFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits without frames until `done` holds or 10 s have passed.
    static bool WaitUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    int Count(engine::LogSeverity severity, const std::string& part) const {
        int count = 0;
        for (const auto& message : log_.At(severity))
            count += message.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    bool Logged(const std::string& part) const {
        for (const auto& message : log_.messages())
            if (message.find(part) != std::string::npos)
                return true;
        return false;
    }

    LogCapture log_;
};

}  // namespace Tessel::testing
