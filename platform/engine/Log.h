#pragma once
// The engine log: four severities, a log-message event and a stderr sink.
// Safe from any thread; handlers run on the thread that logged, outside any lock.
// Every line has a source: the game's own (written inside a GameLogScope, as the script
// log functions do) or the framework's (everything else). A print filter hides lines
// below a severity and the info lines of a source from the sinks that print (the stderr
// sink, and handlers that ask ShouldPrint); handlers always receive every line.
// Unsubscribe returns only once the handler is not running on another thread, and it
// is never called again afterwards, so a handler may hold a raw pointer to its owner.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Callback.h"

namespace engine {

enum class LogSeverity { Info, Warning, Error, Exception };

const char* SeverityName(LogSeverity severity);

enum class LogSource { Framework, Game };

// Lines at `minimum` and above; of the info lines, those of the sources shown. Warnings
// and errors pass whatever their source.
struct LogFilter {
    LogSeverity minimum = LogSeverity::Info;
    bool showFramework = true;
    bool showGame = true;

    bool Shows(LogSeverity severity, LogSource source) const;
};

// Lines written on this thread while a scope is alive are the game's own.
class GameLogScope {
  public:
    GameLogScope();
    ~GameLogScope();
    GameLogScope(const GameLogScope&) = delete;
    GameLogScope& operator=(const GameLogScope&) = delete;

    static LogSource CurrentSource();
};

class Log {
  public:
    using Handler = Callback<void(const std::string& message, const std::string& stackTrace,
                                  LogSeverity severity)>;

    static void Write(LogSeverity severity, std::string_view message,
                      std::string_view stackTrace = {});
    static void Info(std::string_view message) { Write(LogSeverity::Info, message); }
    static void Warning(std::string_view message) { Write(LogSeverity::Warning, message); }
    static void Error(std::string_view message) { Write(LogSeverity::Error, message); }
    static void Exception(std::string_view message, std::string_view stackTrace) {
        Write(LogSeverity::Exception, message, stackTrace);
    }

    // Adds a handler of the log-message event; an equal handler is replaced.
    static void Subscribe(const Handler& handler);
    // Removes the handler and waits for its calls on other threads to end. A handler
    // may unsubscribe itself (its own call is not waited for).
    static void Unsubscribe(const Handler& handler);

    // The stderr sink is on by default; tests that capture through a handler may mute it.
    static void SetStderrEnabled(bool enabled);
    static void SetPrintFilter(const LogFilter& filter);
    // For a handler that prints: whether the line being written on this thread passes
    // the print filter.
    static bool ShouldPrint(LogSeverity severity);

  private:
    struct Subscription;
    static void EndCall(Subscription& subscription);
    static std::mutex& Mutex();
    static std::vector<std::shared_ptr<Subscription>>& Subscriptions();
};

}  // namespace engine
