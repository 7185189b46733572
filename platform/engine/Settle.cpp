#include "platform/engine/Settle.h"

#include <mutex>
#include <thread>

#include "platform/engine/Log.h"

namespace engine {
namespace {

struct Entry {
    std::weak_ptr<const SettleSource> source;
    bool givenUp = false;  // still busy when a bound ran out: not waited for again
};

struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;
    std::vector<std::function<void()>> passed;
    std::chrono::milliseconds bound = Settle::kDefaultBound;
    std::chrono::milliseconds localBound = Settle::kDefaultBound;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// The busy sources (only the local ones with `localOnly`); with `giveUp`, they are also
// marked as given up. Expired ones go.
std::vector<std::shared_ptr<const SettleSource>> BusySources(bool giveUp, bool localOnly = false) {
    Registry& registry = TheRegistry();
    std::vector<std::shared_ptr<const SettleSource>> busy;
    const auto now = Settle::Clock::now();
    std::lock_guard guard(registry.lock);
    std::erase_if(registry.entries, [](const Entry& entry) { return entry.source.expired(); });
    for (Entry& entry : registry.entries) {
        if (entry.givenUp)
            continue;
        auto source = entry.source.lock();
        if (source && (!localOnly || source->Local()) && source->Busy(now)) {
            entry.givenUp = giveUp;
            busy.push_back(std::move(source));
        }
    }
    return busy;
}

std::string JoinNames(const std::vector<std::shared_ptr<const SettleSource>>& sources) {
    std::string text;
    for (const auto& source : sources)
        text += (text.empty() ? "" : ", ") + source->Name();
    return text;
}

void RunPassed() {
    std::vector<std::function<void()>> passed;
    {
        std::lock_guard guard(TheRegistry().lock);
        passed.swap(TheRegistry().passed);
    }
    for (const auto& work : passed)
        work();
}

}  // namespace

void Settle::Register(const std::shared_ptr<const SettleSource>& source) {
    std::lock_guard guard(TheRegistry().lock);
    // Ended sources go here too, so a run that never settles keeps only the live ones.
    std::erase_if(TheRegistry().entries, [](const Entry& entry) { return entry.source.expired(); });
    TheRegistry().entries.push_back({source});
}

std::shared_ptr<SettleCounter> Settle::Counter(std::string name, bool local) {
    auto counter = std::make_shared<SettleCounter>(std::move(name), local);
    Register(counter);
    return counter;
}

void Settle::Enable(std::chrono::milliseconds quietWindow, std::chrono::milliseconds bound,
                    std::chrono::milliseconds localBound) {
    {
        std::lock_guard guard(TheRegistry().lock);
        TheRegistry().bound = bound;
        TheRegistry().localBound = localBound;
    }
    quietWindowMs_.store(quietWindow.count(), std::memory_order_release);
    active_.store(true, std::memory_order_release);
}

void Settle::Disable() {
    active_.store(false, std::memory_order_release);
    RunPassed();
}

std::chrono::milliseconds Settle::QuietWindow() {
    return std::chrono::milliseconds(quietWindowMs_.load(std::memory_order_acquire));
}

namespace {
// Waits until no source (no local one with `localOnly`) is busy or `bound` runs out.
void WaitForSources(std::chrono::milliseconds bound, bool localOnly) {
    const auto deadline = Settle::Clock::now() + bound;
    while (bound.count() > 0 && !BusySources(false, localOnly).empty()) {
        if (Settle::Clock::now() >= deadline) {
            const auto busy = BusySources(true, localOnly);
            if (!busy.empty())
                Log::Warning("settling: still busy after " + std::to_string(bound.count()) +
                             " ms, going on without waiting for: " + JoinNames(busy));
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
}  // namespace

void Settle::Advance() {
    round_.fetch_add(1, std::memory_order_acq_rel);
    std::chrono::milliseconds bound;
    std::chrono::milliseconds localBound;
    {
        std::lock_guard guard(TheRegistry().lock);
        bound = TheRegistry().bound;
        localBound = TheRegistry().localBound;
    }
    // A bound of 0 waits for no outside work: its results only become visible frame by
    // frame. Local work is still waited for, so it lands in the same frame every run.
    if (bound.count() > 0)
        WaitForSources(bound, false);
    else
        WaitForSources(localBound, true);
    frame_.fetch_add(1, std::memory_order_acq_rel);
    RunPassed();
}

void Settle::Pass(std::function<void()> work) {
    if (!Active()) {
        work();
        return;
    }
    std::lock_guard guard(TheRegistry().lock);
    TheRegistry().passed.push_back(std::move(work));
}

void Settle::Pass(std::function<void()> work, std::atomic<bool>& published) {
    if (!Active()) {
        published.store(true, std::memory_order_release);
        work();
        return;
    }
    std::lock_guard guard(TheRegistry().lock);
    TheRegistry().passed.push_back(std::move(work));
    published.store(true, std::memory_order_release);
}

std::vector<std::string> Settle::BusyNames() {
    std::vector<std::string> names;
    for (const auto& source : BusySources(false))
        names.push_back(source->Name());
    return names;
}

}  // namespace engine
