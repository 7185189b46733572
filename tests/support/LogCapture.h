#pragma once
// Records what reaches the engine log while the capture lives (stderr muted).

#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Log.h"

namespace Tessel::testing {

struct LogEntry {
    std::string message;
    std::string stack;
    engine::LogSeverity severity;
};

class LogCapture {
  public:
    LogCapture()
        : handler_([this](const std::string& message, const std::string& stack,
                          engine::LogSeverity severity) {
              std::lock_guard lock(mutex_);
              entries_.push_back({message, stack, severity});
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

    std::vector<LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& entry : entries())
            texts.push_back(entry.message);
        return texts;
    }
    // The messages logged at the given severity, in order.
    std::vector<std::string> At(engine::LogSeverity severity) const {
        std::vector<std::string> texts;
        for (const auto& entry : entries())
            if (entry.severity == severity)
                texts.push_back(entry.message);
        return texts;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<LogEntry> entries_;
    engine::Log::Handler handler_;
};

}  // namespace Tessel::testing
