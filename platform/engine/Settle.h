#pragma once
// Outside work in flight, as a headless run on the virtual clock sees it. Each subsystem
// that waits on a peer or a thread registers a source that says whether it is still busy;
// before a frame advances the virtual clock the run calls Advance, which waits (bounded)
// until no source is busy. Results that arrive while a frame runs wait for the next
// frame: a worker stamps them with Stamp() and the main thread uses one only once
// Visible(stamp), and a completion that must reach the main thread goes through Pass.
// Nothing changes while settling is off (the default): Visible is always true and Pass
// runs its work at once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class SettleSource {
  public:
    using Clock = std::chrono::steady_clock;
    virtual ~SettleSource() = default;
    // Any thread (the main thread asks): whether the work can still progress without the
    // frame going on.
    virtual bool Busy(Clock::time_point now) const = 0;
    // Names the work in the warning of a bound that ran out.
    virtual std::string Name() const = 0;
    // Work of this machine alone (decompression, bundle loads): a recording paced in real
    // time still waits for it, so its results land in the frame a replay sees them in.
    virtual bool Local() const { return false; }
};

// A source that counts operations begun and not yet ended.
class SettleCounter final : public SettleSource {
  public:
    explicit SettleCounter(std::string name, bool local = false)
        : name_(std::move(name)), local_(local) {}
    void Begin() { count_.fetch_add(1, std::memory_order_acq_rel); }
    void End() { count_.fetch_sub(1, std::memory_order_acq_rel); }
    bool Busy(Clock::time_point) const override {
        return count_.load(std::memory_order_acquire) > 0;
    }
    std::string Name() const override { return name_; }
    bool Local() const override { return local_; }

  private:
    const std::string name_;
    const bool local_;
    std::atomic<int> count_{0};
};

class Settle {
  public:
    using Clock = SettleSource::Clock;
    static constexpr std::chrono::milliseconds kDefaultQuietWindow{50};
    static constexpr std::chrono::milliseconds kDefaultBound{5000};

    // Any thread. The registry keeps a weak reference: a source ends with its owner.
    static void Register(const std::shared_ptr<const SettleSource>& source);
    // A counter registered at once, for a subsystem that lives as long as the process;
    // `local` for work of this machine alone (see SettleSource::Local).
    static std::shared_ptr<SettleCounter> Counter(std::string name, bool local = false);

    // Main thread, before the first frame. A bound of 0 waits for no outside work (a
    // recording run paced in real time): results still become visible at frame starts
    // only, and local work is waited for up to `localBound`.
    static void Enable(std::chrono::milliseconds quietWindow, std::chrono::milliseconds bound,
                       std::chrono::milliseconds localBound = kDefaultBound);
    static void Disable();
    static bool Active() { return active_.load(std::memory_order_acquire); }
    // How long a peer that was sent bytes has to answer before it counts as silent.
    static std::chrono::milliseconds QuietWindow();

    // Main thread, before each frame: waits until nothing is busy or the bound runs out;
    // then the frame's results become visible and the passed work runs. A bound that ran
    // out logs one warning naming what is still busy, and those sources are not waited
    // for again. Returns at once when nothing is busy.
    static void Advance();

    // Any thread. The frame a result arrives in, and whether the main thread may use it.
    static std::uint64_t Stamp() { return frame_.load(std::memory_order_acquire); }
    static bool Visible(std::uint64_t stamp) { return !Active() || stamp < Stamp(); }
    // Frames begun: raised when Advance starts, before the wait (a thread holding work
    // back for the next frame lets it go when this passes the frame it was held in).
    static std::uint64_t Round() { return round_.load(std::memory_order_acquire); }
    // Any thread: runs `work` at once when settling is off, else on the main thread at
    // the next Advance, after the wait.
    static void Pass(std::function<void()> work);
    // Pass that also sets `published` (a source's "no longer busy") together with queueing
    // the work, so a settling wait that sees the flag also finds the work queued.
    static void Pass(std::function<void()> work, std::atomic<bool>& published);

    // Names of the busy sources (for tests and the warning).
    static std::vector<std::string> BusyNames();

  private:
    static inline std::atomic<bool> active_{false};
    // Read by sources while the registry asks them: not under the registry's lock.
    static inline std::atomic<std::int64_t> quietWindowMs_{kDefaultQuietWindow.count()};
    static inline std::atomic<std::uint64_t> frame_{1};  // stamp 0: visible at once
    static inline std::atomic<std::uint64_t> round_{0};
};

}  // namespace engine
