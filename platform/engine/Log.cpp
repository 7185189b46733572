#include "platform/engine/Log.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>

namespace engine {

// One subscribed handler and how many calls of it are running (guarded by Mutex()).
struct Log::Subscription {
    Handler handler;
    int running = 0;
    bool removed = false;
};

namespace {
std::atomic<bool> stderrEnabled{true};
// Guarded by Log::Mutex().
LogFilter printFilter;
thread_local int gameScopeDepth = 0;

// Signalled whenever a handler call ends, for Unsubscribe to wait on.
std::condition_variable& CallEnded() {
    static std::condition_variable ended;
    return ended;
}

// The subscriptions whose handlers this thread is calling right now, innermost last.
thread_local std::vector<const void*> callsOnThisThread;
}  // namespace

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

std::vector<std::shared_ptr<Log::Subscription>>& Log::Subscriptions() {
    static std::vector<std::shared_ptr<Subscription>> subscriptions;
    return subscriptions;
}

void Log::Write(LogSeverity severity, std::string_view message, std::string_view stackTrace) {
    std::string text(message);
    std::string trace(stackTrace);
    const LogSource source = GameLogScope::CurrentSource();
    std::unique_lock lock(Mutex());
    if (stderrEnabled.load(std::memory_order_relaxed) && printFilter.Shows(severity, source)) {
        std::fprintf(stderr, "[%s] %s\n", SeverityName(severity), text.c_str());
        if (!trace.empty())
            std::fprintf(stderr, "%s\n", trace.c_str());
    }
    const std::vector<std::shared_ptr<Subscription>> subscriptions = Subscriptions();
    for (const auto& subscription : subscriptions) {
        // Checked and counted under the lock, so an Unsubscribe either sees this call
        // running and waits for it, or has already stopped it from starting.
        if (subscription->removed)
            continue;
        ++subscription->running;
        callsOnThisThread.push_back(subscription.get());
        lock.unlock();
        try {
            subscription->handler(text, trace, severity);
        } catch (...) {
            lock.lock();
            EndCall(*subscription);
            throw;
        }
        lock.lock();
        EndCall(*subscription);
    }
}

void Log::EndCall(Subscription& subscription) {
    callsOnThisThread.pop_back();
    --subscription.running;
    CallEnded().notify_all();
}

void Log::Subscribe(const Handler& handler) {
    std::lock_guard lock(Mutex());
    auto& subscriptions = Subscriptions();
    std::erase_if(subscriptions, [&](const auto& entry) {
        if (!(entry->handler == handler))
            return false;
        entry->removed = true;
        return true;
    });
    subscriptions.push_back(std::make_shared<Subscription>(Subscription{handler}));
}

void Log::Unsubscribe(const Handler& handler) {
    std::unique_lock lock(Mutex());
    auto& subscriptions = Subscriptions();
    auto found = std::find_if(subscriptions.begin(), subscriptions.end(),
                              [&](const auto& entry) { return entry->handler == handler; });
    if (found == subscriptions.end())
        return;
    std::shared_ptr<Subscription> subscription = *found;
    subscriptions.erase(found);
    subscription->removed = true;
    // Calls of this handler that this thread is inside of cannot end while it waits.
    const int own = static_cast<int>(
        std::count(callsOnThisThread.begin(), callsOnThisThread.end(), subscription.get()));
    CallEnded().wait(lock, [&] { return subscription->running <= own; });
}

void Log::SetStderrEnabled(bool enabled) {
    stderrEnabled.store(enabled, std::memory_order_relaxed);
}

bool LogFilter::Shows(LogSeverity severity, LogSource source) const {
    if (severity < minimum)
        return false;
    if (severity != LogSeverity::Info)
        return true;
    return source == LogSource::Game ? showGame : showFramework;
}

void Log::SetPrintFilter(const LogFilter& filter) {
    std::lock_guard lock(Mutex());
    printFilter = filter;
}

bool Log::ShouldPrint(LogSeverity severity) {
    const LogSource source = GameLogScope::CurrentSource();
    std::lock_guard lock(Mutex());
    return printFilter.Shows(severity, source);
}

GameLogScope::GameLogScope() {
    ++gameScopeDepth;
}

GameLogScope::~GameLogScope() {
    --gameScopeDepth;
}

LogSource GameLogScope::CurrentSource() {
    return gameScopeDepth > 0 ? LogSource::Game : LogSource::Framework;
}

}  // namespace engine
