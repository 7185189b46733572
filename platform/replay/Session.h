#pragma once
// The journal of the run in progress, for the hooks at the boundaries where outside input
// reaches the main thread (sockets, web requests, the SDK, input, clocks, the random
// seed). While recording, a hook adds what was handed over to the frame in progress;
// while replaying, it takes from the journal instead of the outside and checks what the
// game sends against what the recorded game sent. Neither is the default: Current() is
// null then, and a hook costs one atomic load.
//
// Threads: the run makes, installs and frames a session on the main thread; Record may be
// called from any thread; the replay side is main thread only.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/replay/Journal.h"

namespace replay {

class JournalWriter;

class Session {
  public:
    // Records into a new journal file (JournalError when it cannot be created).
    static std::unique_ptr<Session> Record(const std::string& path);
    // Replays a journal read before.
    static std::unique_ptr<Session> Replay(Journal journal);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The session hooks see; one at a time. Install before the first frame, Uninstall
    // after the game is down.
    void Install();
    static void Uninstall();
    static Session* Current() { return current_.load(std::memory_order_acquire); }
    // The installed session when it records, else null.
    static Session* Recording() {
        Session* session = Current();
        return session != nullptr && session->recording_ ? session : nullptr;
    }
    // The installed session while it replays: null when recording, and after a divergence
    // that the run goes on past (the hooks then use the live outside).
    static Session* Replaying() {
        Session* session = Current();
        return session != nullptr && !session->recording_ &&
                       !session->live_.load(std::memory_order_acquire)
                   ? session
                   : nullptr;
    }

    // Main thread, around every frame (numbered from 1 as the run counts them).
    void BeginFrame(std::uint64_t frame);
    // Recording: writes the frame's events, if any (JournalError on a write error).
    void EndFrame();
    // Recording: writes the end record after the last frame.
    void Finish();
    std::uint64_t frame() const { return frame_.load(std::memory_order_acquire); }

    // Recording, any thread: adds an event to the frame in progress.
    void Add(EventKind kind, std::vector<std::uint8_t> data);

    // Replaying. The next event of `kind` in this frame that no one has taken (and that
    // `wanted` accepts), or null.
    const JournalEvent* Take(EventKind kind,
                             const std::function<bool(const JournalEvent&)>& wanted = {});
    // What Take would give, left in place.
    const JournalEvent* Peek(EventKind kind,
                             const std::function<bool(const JournalEvent&)>& wanted = {}) const;
    // The recorded frame `number`, or null when the journal holds none.
    const JournalFrame* Frame(std::uint64_t number) const;
    const Journal& journal() const { return journal_; }
    // The recorded run's last frame: the end record's, else the last whole frame's.
    std::uint64_t lastFrame() const {
        if (journal_.ended)
            return journal_.endFrame;
        return journal_.frames.empty() ? 0 : journal_.frames.back().number;
    }

    // Replaying: the game did not do what the recorded game did in this frame. The first
    // divergence goes to the handler with one line: the frame, what the journal expected,
    // what the game did instead and, when the locator knows it, the script location.
    using Handler = std::function<void(const std::string& line)>;
    void SetDivergenceHandler(Handler handler) { onDivergence_ = std::move(handler); }
    void SetLocator(std::function<std::string()> locator) { locator_ = std::move(locator); }
    void Diverge(const std::string& expected, const std::string& actual);
    // Takes the next event of `kind` and compares its data with `actual`; a missing or
    // different event diverges (described by `describe`). True when they match.
    bool Expect(EventKind kind, const std::vector<std::uint8_t>& actual,
                const std::function<std::string(const std::vector<std::uint8_t>&)>& describe,
                const std::function<bool(const JournalEvent&)>& wanted = {});
    bool diverged() const { return !divergence_.empty(); }
    const std::string& divergence() const { return divergence_; }
    // From now on Replaying() is null: the hooks use the live outside.
    void GoLive() { live_.store(true, std::memory_order_release); }

  private:
    Session(bool recording, Journal journal, std::unique_ptr<JournalWriter> writer);

    // The index of the event Take would give, or the frame's event count.
    std::size_t Find(EventKind kind, const std::function<bool(const JournalEvent&)>& wanted) const;

    static inline std::atomic<Session*> current_{nullptr};

    const bool recording_;
    std::atomic<bool> live_{false};
    std::atomic<std::uint64_t> frame_{0};

    // Recording.
    std::unique_ptr<JournalWriter> writer_;
    std::mutex lock_;
    std::vector<JournalEvent> events_;
    JournalFrame written_;  // main thread

    // Replaying: the frame in progress (null when the journal has none) and which of its
    // events were taken.
    Journal journal_;
    std::size_t nextFrame_ = 0;
    const JournalFrame* record_ = nullptr;
    std::vector<bool> taken_;
    Handler onDivergence_;
    std::function<std::string()> locator_;
    std::string divergence_;
};

}  // namespace replay
