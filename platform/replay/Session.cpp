#include "platform/replay/Session.h"

#include "platform/replay/JournalWriter.h"

namespace replay {

std::unique_ptr<Session> Session::Record(const std::string& path) {
    return std::unique_ptr<Session>(new Session(true, {}, std::make_unique<JournalWriter>(path)));
}

std::unique_ptr<Session> Session::Replay(Journal journal) {
    return std::unique_ptr<Session>(new Session(false, std::move(journal), nullptr));
}

Session::Session(bool recording, Journal journal, std::unique_ptr<JournalWriter> writer)
    : recording_(recording), writer_(std::move(writer)), journal_(std::move(journal)) {}

Session::~Session() {
    Session* self = this;
    current_.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

void Session::Install() {
    current_.store(this, std::memory_order_release);
}

void Session::Uninstall() {
    current_.store(nullptr, std::memory_order_release);
}

void Session::BeginFrame(std::uint64_t frame) {
    frame_.store(frame, std::memory_order_release);
    if (recording_)
        return;
    while (nextFrame_ < journal_.frames.size() && journal_.frames[nextFrame_].number < frame)
        ++nextFrame_;
    record_ = nextFrame_ < journal_.frames.size() && journal_.frames[nextFrame_].number == frame
                  ? &journal_.frames[nextFrame_]
                  : nullptr;
    taken_.assign(record_ != nullptr ? record_->events.size() : 0, false);
}

void Session::EndFrame() {
    if (!recording_)
        return;
    {
        std::lock_guard guard(lock_);
        if (events_.empty())  // most frames on the virtual clock: nothing to write
            return;
        // Swapped with the frame written last, so both lists keep their capacity.
        written_.events.swap(events_);
    }
    written_.number = frame_.load(std::memory_order_acquire);
    writer_->Write(written_);
    written_.events.clear();
}

void Session::Finish() {
    if (recording_)
        writer_->Finish(frame_.load(std::memory_order_acquire));
}

void Session::Add(EventKind kind, std::vector<std::uint8_t> data) {
    std::lock_guard guard(lock_);
    events_.push_back({kind, std::move(data)});
}

std::size_t Session::Find(EventKind kind,
                          const std::function<bool(const JournalEvent&)>& wanted) const {
    if (record_ == nullptr)
        return 0;
    const auto& events = record_->events;
    std::size_t i = 0;
    while (i < events.size() &&
           (taken_[i] || events[i].kind != kind || (wanted && !wanted(events[i]))))
        ++i;
    return i;
}

const JournalEvent* Session::Take(EventKind kind,
                                  const std::function<bool(const JournalEvent&)>& wanted) {
    const std::size_t found = Find(kind, wanted);
    if (record_ == nullptr || found == record_->events.size())
        return nullptr;
    taken_[found] = true;
    return &record_->events[found];
}

const JournalEvent* Session::Peek(EventKind kind,
                                  const std::function<bool(const JournalEvent&)>& wanted) const {
    const std::size_t found = Find(kind, wanted);
    return record_ == nullptr || found == record_->events.size() ? nullptr
                                                                 : &record_->events[found];
}

const JournalFrame* Session::Frame(std::uint64_t number) const {
    for (std::size_t i = nextFrame_; i < journal_.frames.size(); ++i) {
        if (journal_.frames[i].number == number)
            return &journal_.frames[i];
        if (journal_.frames[i].number > number)
            break;
    }
    return nullptr;
}

void Session::Diverge(const std::string& expected, const std::string& actual) {
    if (!divergence_.empty())
        return;
    std::string where = locator_ ? locator_() : std::string();
    divergence_ = "replay diverged in frame " + std::to_string(frame()) + ": expected " + expected +
                  ", got " + actual + (where.empty() ? "" : " (at " + where + ")");
    if (onDivergence_)
        onDivergence_(divergence_);
}

bool Session::Expect(EventKind kind, const std::vector<std::uint8_t>& actual,
                     const std::function<std::string(const std::vector<std::uint8_t>&)>& describe,
                     const std::function<bool(const JournalEvent&)>& wanted) {
    const JournalEvent* expected = Take(kind, wanted);
    if (expected != nullptr && expected->data == actual)
        return true;
    Diverge(expected != nullptr
                ? describe(expected->data)
                : "no further " + std::string(EventKindName(static_cast<std::uint8_t>(kind))) +
                      " in this frame",
            describe(actual));
    return false;
}

}  // namespace replay
