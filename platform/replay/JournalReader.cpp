#include "platform/replay/JournalReader.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace replay {
namespace {

// Why a record cannot be used: cut short (the file ends inside it) or damaged.
struct Stop {
    bool cutShort;
    std::string what;
};

class Cursor {
  public:
    Cursor(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
    const std::uint8_t* at() const { return at_; }

    std::uint8_t Byte() {
        Need(1);
        return *at_++;
    }
    std::uint64_t Varint() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t byte = Byte();
            if (shift == 63 && byte > 1)
                throw Stop{false, "a number overflows 64 bits"};
            value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
        throw Stop{false, "a number overflows 64 bits"};
    }
    std::uint32_t U32() {
        Need(4);
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(at_[i]) << (8 * i);
        at_ += 4;
        return value;
    }
    const std::uint8_t* Take(std::size_t size) {
        Need(size);
        const std::uint8_t* taken = at_;
        at_ += size;
        return taken;
    }

  private:
    void Need(std::size_t size) const {
        if (left() < size)
            throw Stop{true, ""};
    }
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

std::vector<std::uint8_t> Expanded(const std::uint8_t* stored, std::size_t storedSize,
                                   std::uint64_t rawSize) {
    if (rawSize == 0)
        return {stored, stored + storedSize};
    const std::unique_ptr<libdeflate_decompressor, decltype(&libdeflate_free_decompressor)>
        decompressor(libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (!decompressor)
        throw std::bad_alloc();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rawSize));
    if (libdeflate_deflate_decompress(decompressor.get(), stored, storedSize, out.data(),
                                      out.size(), nullptr) != LIBDEFLATE_SUCCESS)
        throw Stop{false, "the compressed events do not expand to their size"};
    return out;
}

std::vector<JournalEvent> Events(const std::vector<std::uint8_t>& payload) {
    std::vector<JournalEvent> events;
    Cursor cursor(payload.data(), payload.size());
    try {
        while (cursor.left() > 0) {
            const std::uint8_t kind = cursor.Byte();
            if (EventKindName(kind).empty())
                throw Stop{false, "unknown event kind " + std::to_string(kind)};
            const std::uint64_t size = cursor.Varint();
            if (size > cursor.left())
                throw Stop{true, ""};
            const std::uint8_t* data = cursor.Take(static_cast<std::size_t>(size));
            events.push_back({static_cast<EventKind>(kind), {data, data + size}});
        }
    } catch (const Stop& stop) {
        if (stop.cutShort)
            throw Stop{false, "an event overruns its frame"};
        throw;
    }
    return events;
}

// The end record, when the next record is one.
bool ReadEnd(Cursor& cursor, Journal& journal) {
    if (*cursor.at() != Journal::kEndRecord)
        return false;
    cursor.Byte();
    const std::uint64_t last = cursor.Varint();
    if (!journal.frames.empty() && last < journal.frames.back().number)
        throw Stop{false, "the end record names frame " + std::to_string(last) +
                              ", before the last frame " +
                              std::to_string(journal.frames.back().number)};
    journal.ended = true;
    journal.endFrame = last;
    return true;
}

JournalFrame ReadRecord(Cursor& cursor, const JournalFrame* previous) {
    const std::uint8_t type = cursor.Byte();
    if (type != Journal::kFrameRecord)
        throw Stop{false, "unknown record type " + std::to_string(type)};
    JournalFrame frame;
    frame.number = cursor.Varint();
    if (previous != nullptr && frame.number <= previous->number)
        throw Stop{false, "frame " + std::to_string(frame.number) + " comes after frame " +
                              std::to_string(previous->number)};
    const std::uint64_t storedSize = cursor.Varint();
    const std::uint64_t rawSize = cursor.Varint();
    if (storedSize > Journal::kMaxPayload || rawSize > Journal::kMaxPayload)
        throw Stop{false, "a frame larger than 64 MiB"};
    const std::uint32_t checksum = cursor.U32();
    const std::uint8_t* stored = cursor.Take(static_cast<std::size_t>(storedSize));
    const std::vector<std::uint8_t> payload =
        Expanded(stored, static_cast<std::size_t>(storedSize), rawSize);
    if (libdeflate_crc32(0, payload.data(), payload.size()) != checksum)
        throw Stop{false,
                   "the checksum of frame " + std::to_string(frame.number) + " does not match"};
    frame.events = Events(payload);
    return frame;
}

}  // namespace

Journal ReadJournal(const std::uint8_t* data, std::size_t size) {
    if (size < Journal::kHeaderSize ||
        !std::equal(std::begin(Journal::kMagic), std::end(Journal::kMagic), data))
        throw JournalError("not a session journal");
    if (data[4] < Journal::kOldestVersion || data[4] > Journal::kVersion)
        throw JournalError("journal version " + std::to_string(data[4]) +
                           " is not supported (this build reads versions " +
                           std::to_string(Journal::kOldestVersion) + " to " +
                           std::to_string(Journal::kVersion) + ")");
    Journal journal;
    journal.wholeBytes = Journal::kHeaderSize;
    Cursor cursor(data + Journal::kHeaderSize, size - Journal::kHeaderSize);
    while (cursor.left() > 0) {
        try {
            if (journal.ended)
                throw Stop{false, "data after the end record"};
            if (ReadEnd(cursor, journal)) {
                journal.wholeBytes = static_cast<std::size_t>(cursor.at() - data);
                continue;
            }
            journal.frames.push_back(
                ReadRecord(cursor, journal.frames.empty() ? nullptr : &journal.frames.back()));
            journal.wholeBytes = static_cast<std::size_t>(cursor.at() - data);
        } catch (const Stop& stop) {
            journal.stopped = stop.cutShort
                                  ? "cut short after byte " + std::to_string(journal.wholeBytes)
                                  : "damaged record at byte " + std::to_string(journal.wholeBytes) +
                                        ": " + stop.what;
            break;
        }
    }
    return journal;
}

Journal ReadJournalFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw JournalError(path + ": cannot be read");
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    try {
        return ReadJournal(bytes.data(), bytes.size());
    } catch (const JournalError& error) {
        throw JournalError(path + ": " + error.what());
    }
}

}  // namespace replay
