#pragma once
// Collects engine log lines for the lifetime of the object, with the stderr sink muted.

#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace Tessel::testing {

struct LoggedLine {
    std::string message;
    engine::LogSeverity severity;
};

class LogCapture {
  public:
    LogCapture()
        : handler_(
              [this](const std::string& message, const std::string&, engine::LogSeverity severity) {
                  lines.push_back({message, severity});
              }) {
        engine::Log::SetStderrEnabled(false);
        engine::Log::Subscribe(handler_);
    }
    ~LogCapture() {
        engine::Log::Unsubscribe(handler_);
        engine::Log::SetStderrEnabled(true);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages logged at the given severity, in order.
    std::vector<std::string> At(engine::LogSeverity severity) const {
        std::vector<std::string> messages;
        for (const auto& line : lines)
            if (line.severity == severity)
                messages.push_back(line.message);
        return messages;
    }

    std::vector<LoggedLine> lines;

  private:
    engine::Log::Handler handler_;
};

}  // namespace Tessel::testing
