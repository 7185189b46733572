// Session journals written frame by frame and read back, whole, cut short and damaged.

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/replay/JournalReader.h"
#include "platform/replay/JournalWriter.h"

namespace replay {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// Three frames: a small one, one large enough to be stored compressed, an empty one.
std::vector<JournalFrame> SampleFrames() {
    std::string body;
    for (int i = 0; i < 200; ++i)
        body += "{\"item\":" + std::to_string(i % 7) + "}";
    return {
        {4, {{EventKind::SocketConnect, {1}}, {EventKind::SocketReceived, Text("echo")}}},
        {9, {{EventKind::HttpResponse, Text(body)}, {EventKind::Clock, Bytes(8, 0x42)}}},
        {10, {}},
    };
}

Bytes Encoded(const std::vector<JournalFrame>& frames) {
    Bytes bytes = JournalWriter::Header();
    for (const JournalFrame& frame : frames) {
        const Bytes record = JournalWriter::Record(frame);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void ExpectSameFrames(const std::vector<JournalFrame>& read, const std::vector<JournalFrame>& sent,
                      std::size_t count) {
    ASSERT_EQ(read.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(read[i].number, sent[i].number);
        ASSERT_EQ(read[i].events.size(), sent[i].events.size());
        for (std::size_t e = 0; e < sent[i].events.size(); ++e) {
            EXPECT_EQ(read[i].events[e].kind, sent[i].events[e].kind);
            EXPECT_EQ(read[i].events[e].data, sent[i].events[e].data);
        }
    }
}

TEST(JournalTest, FramesWrittenToAFileReadBackAndLargeOnesAreCompressed) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tessel-journal-" + std::to_string(::getpid()) + ".tsr");
    const std::vector<JournalFrame> frames = SampleFrames();
    {
        JournalWriter writer(path.string());
        for (const JournalFrame& frame : frames)
            writer.Write(frame);
        EXPECT_THROW(writer.Write({10, {}}), std::invalid_argument);
        EXPECT_THROW(writer.Finish(frames.back().number - 1), std::invalid_argument);
        writer.Finish(frames.back().number);
        EXPECT_THROW(writer.Write({frames.back().number + 1, {}}), std::invalid_argument);
    }
    const Journal journal = ReadJournalFile(path.string());
    std::filesystem::remove(path);
    ExpectSameFrames(journal.frames, frames, frames.size());
    EXPECT_EQ(journal.stopped, "");
    EXPECT_TRUE(journal.ended);
    EXPECT_LT(JournalWriter::Record(frames[1]).size(), frames[1].events[0].data.size() / 2);
}

// Whatever byte the file ends at, every whole frame before it reads back and the rest is
// reported as cut short.
TEST(JournalTest, CutShortAtAnyByteKeepsTheWholeFramesBeforeIt) {
    const std::vector<JournalFrame> frames = SampleFrames();
    const Bytes bytes = Encoded(frames);
    std::vector<std::size_t> recordEnds;
    std::size_t end = Journal::kHeaderSize;
    for (const JournalFrame& frame : frames)
        recordEnds.push_back(end += JournalWriter::Record(frame).size());
    for (std::size_t size = Journal::kHeaderSize; size <= bytes.size(); ++size) {
        const Journal journal = ReadJournal(bytes.data(), size);
        std::size_t whole = 0;
        while (whole < recordEnds.size() && recordEnds[whole] <= size)
            ++whole;
        ExpectSameFrames(journal.frames, frames, whole);
        const bool atBoundary =
            size == Journal::kHeaderSize || (whole > 0 && recordEnds[whole - 1] == size);
        EXPECT_EQ(journal.stopped.empty(), atBoundary) << size << ": " << journal.stopped;
        if (!atBoundary) {
            EXPECT_EQ(journal.stopped,
                      "cut short after byte " +
                          std::to_string(whole ? recordEnds[whole - 1] : Journal::kHeaderSize));
        }
    }
}

TEST(JournalTest, DamagedRecordsStopReadingWithTheReason) {
    const std::vector<JournalFrame> frames = SampleFrames();
    const Bytes good = Encoded(frames);
    const std::size_t second = Journal::kHeaderSize + JournalWriter::Record(frames[0]).size();
    struct Case {
        std::string name;
        std::function<void(Bytes&)> damage;
        std::string stopped;
    };
    const std::vector<Case> cases = {
        {"flipped payload byte", [&](Bytes& b) { b[second - 1] ^= 0x01; },
         "damaged record at byte 8: the checksum of frame 4 does not match"},
        {"unknown record type", [&](Bytes& b) { b[second] = 7; },
         "damaged record at byte " + std::to_string(second) + ": unknown record type 7"},
        {"frame number going back", [&](Bytes& b) { b[second + 1] = 3; },
         "damaged record at byte " + std::to_string(second) + ": frame 3 comes after frame 4"},
        {"oversize frame",
         [&](Bytes& b) {
             const Bytes huge = {0x80, 0x80, 0x80, 0x80, 0x01};  // 2^28
             b.erase(b.begin() + second + 2);                    // the stored size
             b.insert(b.begin() + second + 2, huge.begin(), huge.end());
         },
         "damaged record at byte " + std::to_string(second) + ": a frame larger than 64 MiB"},
    };
    for (const Case& test : cases) {
        Bytes bytes = good;
        test.damage(bytes);
        const Journal journal = ReadJournal(bytes.data(), bytes.size());
        EXPECT_EQ(journal.stopped, test.stopped) << test.name;
        EXPECT_EQ(journal.frames.size(), test.name == "flipped payload byte" ? 0u : 1u)
            << test.name;
    }
}

// The end record tells a finished run from one that stopped between two records.
TEST(JournalTest, TheEndRecordMarksAFinishedRun) {
    const std::vector<JournalFrame> frames = SampleFrames();
    const Bytes body = Encoded(frames);
    const std::uint64_t last = frames.back().number;
    const auto with = [&](const Bytes& tail) {
        Bytes bytes = body;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    const Bytes end = JournalWriter::EndRecord(last + 2);
    struct Case {
        std::string name;
        Bytes bytes;
        bool ended;
        std::string stopped;
    };
    const std::size_t afterEnd = body.size() + end.size();
    const std::vector<Case> cases = {
        {"no end record", body, false, ""},
        {"end record", with(end), true, ""},
        {"end before the last frame", with(JournalWriter::EndRecord(last - 1)), false,
         "damaged record at byte " + std::to_string(body.size()) + ": the end record names frame " +
             std::to_string(last - 1) + ", before the last frame " + std::to_string(last)},
    };
    for (const Case& test : cases) {
        const Journal journal = ReadJournal(test.bytes.data(), test.bytes.size());
        EXPECT_EQ(journal.ended, test.ended) << test.name;
        EXPECT_EQ(journal.stopped, test.stopped) << test.name;
        ExpectSameFrames(journal.frames, frames, frames.size());
    }
    Bytes trailing = with(end);
    trailing.push_back(Journal::kFrameRecord);
    const Journal after = ReadJournal(trailing.data(), trailing.size());
    EXPECT_TRUE(after.ended);
    EXPECT_EQ(after.endFrame, last + 2);
    EXPECT_EQ(after.stopped,
              "damaged record at byte " + std::to_string(afterEnd) + ": data after the end record");
}

// A record around a given payload, stored raw with its right checksum.
Bytes RecordAround(const Bytes& payload) {
    Bytes record = {Journal::kFrameRecord, 1, static_cast<std::uint8_t>(payload.size()), 0};
    const std::uint32_t crc = libdeflate_crc32(0, payload.data(), payload.size());
    for (int i = 0; i < 4; ++i)
        record.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

TEST(JournalTest, EventsThatOverrunTheirFrameOrHaveNoKindAreRefused) {
    struct Case {
        Bytes payload;
        std::string why;
    };
    const std::vector<Case> cases = {
        {{3, 10, 'a', 'b'}, "an event overruns its frame"},
        {{0, 0}, "unknown event kind 0"},
        {{14, 0}, "unknown event kind 14"},
        {{3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f},
         "a number overflows 64 bits"},
    };
    for (const Case& test : cases) {
        Bytes bytes = JournalWriter::Header();
        const Bytes record = RecordAround(test.payload);
        bytes.insert(bytes.end(), record.begin(), record.end());
        const Journal journal = ReadJournal(bytes.data(), bytes.size());
        EXPECT_EQ(journal.stopped, "damaged record at byte 8: " + test.why);
        EXPECT_TRUE(journal.frames.empty());
    }
}

TEST(JournalTest, WrongHeadersAreNoJournal) {
    Bytes bytes = JournalWriter::Header();
    const Bytes shortHeader(bytes.begin(), bytes.begin() + 5);
    EXPECT_THROW(ReadJournal(shortHeader.data(), shortHeader.size()), JournalError);
    bytes[0] = 'X';
    EXPECT_THROW(ReadJournal(bytes.data(), bytes.size()), JournalError);
    for (const std::uint8_t version : {0, 3}) {
        bytes = JournalWriter::Header();
        bytes[4] = version;
        try {
            ReadJournal(bytes.data(), bytes.size());
            ADD_FAILURE() << "version " << int(version) << " was read";
        } catch (const JournalError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "journal version " + std::to_string(version) +
                          " is not supported (this build reads versions 1 to 2)");
        }
    }
}

TEST(JournalTest, AVersion1JournalIsStillRead) {
    Bytes bytes = JournalWriter::Header();
    ASSERT_EQ(bytes[4], 2);
    bytes[4] = 1;
    EXPECT_TRUE(ReadJournal(bytes.data(), bytes.size()).frames.empty());
}

}  // namespace
}  // namespace replay
