#pragma once
// An empty engine, a log capture and a loopback HTTP server; frames run until a
// condition holds (bounded), sleeping briefly so transfers on other threads progress.

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "bytes/ZipLibUtils.h"
#include "tests/core/EngineTest.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/LogCapture.h"

namespace Tessel::testing {

class HttpFixture : public EngineTest {
  protected:
    template <class Pred>
    bool FramesUntil(Pred pred, float delta = 0.1f) {
        for (int frame = 0; frame < 3000 && !pred(); ++frame) {
            Frame(delta);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    void Frames(int count, float delta = 0.1f) {
        for (int frame = 0; frame < count; ++frame) {
            Frame(delta);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::size_t CountLogs(const std::string& prefix) const {
        std::size_t count = 0;
        for (const std::string& message : log_.messages())
            count += message.rfind(prefix, 0) == 0;
        return count;
    }
    static std::string Gzip(const std::string& text) {
        const auto packed =
            ZipLibUtils::Compress(std::vector<uint8_t>(text.begin(), text.end())).value();
        return std::string(packed.begin(), packed.end());
    }

    LogCapture log_;
    HttpTestServer server_;
};

}  // namespace Tessel::testing
