#pragma once
// A clean engine per test, and the log lines written during it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace enginetest {

struct LoggedLine {
    std::string message;
    std::string trace;
    engine::LogSeverity severity;
};

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::Engine::Get().Reset();
        engine::Log::SetStderrEnabled(false);
        engine::Log::Subscribe(handler_);
    }
    void TearDown() override {
        engine::Engine::Get().Reset();
        engine::Log::Unsubscribe(handler_);
        engine::Log::SetStderrEnabled(true);
    }

    static void Tick(int frames = 1, float delta = 0.1f) {
        for (int i = 0; i < frames; ++i)
            engine::Engine::Get().Tick(delta);
    }

    std::vector<LoggedLine> LinesOf(engine::LogSeverity severity) const {
        std::vector<LoggedLine> found;
        for (const auto& line : logged_)
            if (line.severity == severity)
                found.push_back(line);
        return found;
    }

    std::vector<LoggedLine> logged_;

  private:
    engine::Log::Handler handler_{
        [this](const std::string& message, const std::string& trace, engine::LogSeverity s) {
            logged_.push_back({message, trace, s});
        }};
};

}  // namespace enginetest
