#include "platform/engine/Log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace engine {
namespace {
std::atomic<bool> stderrEnabled{true};
}

const char* SeverityName(LogSeverity severity) {
    switch (severity) {
        case LogSeverity::Info:
            return "info";
        case LogSeverity::Warning:
            return "warning";
        case LogSeverity::Error:
            return "error";
        case LogSeverity::Exception:
            return "exception";
    }
    return "unknown";
}

std::mutex& Log::Mutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Log::Handler>& Log::Handlers() {
    static std::vector<Handler> handlers;
    return handlers;
}

void Log::Write(LogSeverity severity, std::string_view message, std::string_view stackTrace) {
    std::string text(message);
    std::string trace(stackTrace);
    std::vector<Handler> handlers;
    {
        std::lock_guard lock(Mutex());
        handlers = Handlers();
        if (stderrEnabled.load(std::memory_order_relaxed)) {
            std::fprintf(stderr, "[%s] %s\n", SeverityName(severity), text.c_str());
            if (!trace.empty())
                std::fprintf(stderr, "%s\n", trace.c_str());
        }
    }
    for (const auto& handler : handlers)
        handler(text, trace, severity);
}

void Log::Subscribe(const Handler& handler) {
    std::lock_guard lock(Mutex());
    auto& handlers = Handlers();
    std::erase(handlers, handler);
    handlers.push_back(handler);
}

void Log::Unsubscribe(const Handler& handler) {
    std::lock_guard lock(Mutex());
    std::erase(Handlers(), handler);
}

void Log::SetStderrEnabled(bool enabled) {
    stderrEnabled.store(enabled, std::memory_order_relaxed);
}

}  // namespace engine
