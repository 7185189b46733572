#pragma once
// A session journal: by frame, the events that entered a run from outside (and what the
// game sent, as the check of a replay). The file format is in docs/formats.md: a header,
// then one record per frame, each with its own checksum, so that a file cut short by a
// crash still reads up to its last whole frame, and an end record once the run finished.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// The file cannot be read as a journal at all (its header is wrong).
class JournalError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class EventKind : std::uint8_t {
    FrameDelta = 1,
    SocketConnect = 2,
    SocketReceived = 3,
    SocketSent = 4,
    HttpResponse = 5,
    HttpRequest = 6,
    SdkAnswer = 7,
    SdkCall = 8,
    Input = 9,
    Clock = 10,
    RandomSeed = 11,
    HostLookup = 12,
    UiInput = 13,  // from version 2
};
constexpr std::uint8_t kLastEventKind = 13;

// "frame delta", "socket received", ...; "" for a number that is no kind.
std::string_view EventKindName(std::uint8_t kind);

struct JournalEvent {
    EventKind kind;
    std::vector<std::uint8_t> data;
};

struct JournalFrame {
    std::uint64_t number = 0;
    std::vector<JournalEvent> events;
};

struct Journal {
    static constexpr char kMagic[4] = {'T', 'S', 'R', 'J'};
    // The version written. Version 2 added the UI input event; version 1 journals are read
    // as they are.
    static constexpr std::uint8_t kVersion = 2;
    static constexpr std::uint8_t kOldestVersion = 1;
    static constexpr std::size_t kHeaderSize = 8;
    static constexpr std::uint8_t kFrameRecord = 1;
    // The last record of a journal whose run finished: its last frame's number.
    static constexpr std::uint8_t kEndRecord = 2;
    // Bounds of one frame's payload, stored and expanded.
    static constexpr std::uint64_t kMaxPayload = std::uint64_t{64} << 20;
    // Payloads from this size on are stored compressed when that makes them smaller.
    static constexpr std::size_t kCompressFrom = 256;

    std::vector<JournalFrame> frames;
    // Bytes of the header and the whole records read.
    std::size_t wholeBytes = 0;
    // Whether the end record was read: without it the recording stopped early (a crash, or
    // a file cut short, also exactly between two records).
    bool ended = false;
    std::uint64_t endFrame = 0;
    // Empty when the file ended after a whole record; else why reading stopped there
    // ("cut short inside the record of frame 12", "damaged record at byte 300: ...").
    std::string stopped;
};

}  // namespace replay
