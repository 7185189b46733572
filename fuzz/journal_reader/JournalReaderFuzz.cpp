// The input is read as a session journal: a wrong header must throw JournalError; past
// it the reader keeps whole frames only, and those frames written again must give the
// same frames and events when read again (the reader neither invents nor loses an event);
// every event's fields are read as its kind's.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/replay/Events.h"
#include "platform/replay/JournalReader.h"
#include "platform/replay/JournalWriter.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    replay::Journal journal;
    try {
        journal = replay::ReadJournal(data, size);
    } catch (const replay::JournalError&) {
        return 0;
    }
    Check(journal.wholeBytes <= size);
    // Each event's fields either read or are refused, never read past.
    for (const replay::JournalFrame& frame : journal.frames)
        for (const replay::JournalEvent& event : frame.events) {
            try {
                replay::CheckEvent(event);
            } catch (const replay::JournalError&) {
            }
        }
    Check(journal.stopped.empty() == (journal.wholeBytes == size));
    // Rewritten, the frames read back the same (a record may be stored differently: raw
    // where the input had compressed it, so compare by reading again).
    std::vector<std::uint8_t> again = replay::JournalWriter::Header();
    for (const replay::JournalFrame& frame : journal.frames) {
        const auto record = replay::JournalWriter::Record(frame);
        again.insert(again.end(), record.begin(), record.end());
    }
    if (journal.ended) {
        const auto end = replay::JournalWriter::EndRecord(journal.endFrame);
        again.insert(again.end(), end.begin(), end.end());
    }
    const replay::Journal reread = replay::ReadJournal(again.data(), again.size());
    Check(reread.stopped.empty());
    Check(reread.ended == journal.ended && reread.endFrame == journal.endFrame);
    Check(reread.frames.size() == journal.frames.size());
    for (std::size_t i = 0; i < journal.frames.size(); ++i) {
        Check(reread.frames[i].number == journal.frames[i].number);
        Check(reread.frames[i].events.size() == journal.frames[i].events.size());
        for (std::size_t e = 0; e < journal.frames[i].events.size(); ++e)
            Check(reread.frames[i].events[e].data == journal.frames[i].events[e].data &&
                  reread.frames[i].events[e].kind == journal.frames[i].events[e].kind);
    }
    return 0;
}
