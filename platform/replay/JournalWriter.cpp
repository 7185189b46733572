#include "platform/replay/JournalWriter.h"

#include <libdeflate.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace replay {
namespace {

void PutVarint(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void CheckedPayloadSize(std::size_t size) {
    if (size > Journal::kMaxPayload)
        throw std::invalid_argument("a journal frame holds at most 64 MiB of events");
}

// The frame's events as a payload, into `payload` (its buffer reused).
void PutPayload(const JournalFrame& frame, std::vector<std::uint8_t>& payload) {
    payload.clear();
    for (const JournalEvent& event : frame.events) {
        payload.push_back(static_cast<std::uint8_t>(event.kind));
        PutVarint(payload, event.data.size());
        payload.insert(payload.end(), event.data.begin(), event.data.end());
        CheckedPayloadSize(payload.size());
    }
}

// The payload deflated into `out` (its buffer reused); false, with `out` empty, when that
// does not make it smaller.
bool Deflate(const std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& out) {
    out.clear();
    if (payload.size() < Journal::kCompressFrom)
        return false;
    // Made once per thread: making one costs more than compressing a frame. The fastest
    // level: a frame is small, and the time is the recording game's.
    thread_local const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>
        compressor(libdeflate_alloc_compressor(1), &libdeflate_free_compressor);
    if (!compressor)
        throw std::bad_alloc();
    out.resize(payload.size());
    const std::size_t size = libdeflate_deflate_compress(compressor.get(), payload.data(),
                                                         payload.size(), out.data(), out.size());
    out.resize(size == 0 || size >= payload.size() ? 0 : size);
    return !out.empty();
}

// The frame's record into `record`, with `payload` and `deflated` as scratch buffers.
void PutRecord(const JournalFrame& frame, std::vector<std::uint8_t>& record,
               std::vector<std::uint8_t>& payload, std::vector<std::uint8_t>& deflated) {
    PutPayload(frame, payload);
    const bool compressed = Deflate(payload, deflated);
    const std::vector<std::uint8_t>& stored = compressed ? deflated : payload;
    record.assign(1, Journal::kFrameRecord);
    PutVarint(record, frame.number);
    PutVarint(record, stored.size());
    PutVarint(record, compressed ? payload.size() : 0);
    PutU32(record, libdeflate_crc32(0, payload.data(), payload.size()));
    record.insert(record.end(), stored.begin(), stored.end());
}

}  // namespace

JournalWriter::JournalWriter(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)), path_(path) {
    if (fd_ < 0)
        throw JournalError(path + ": the journal cannot be created: " + std::strerror(errno));
    if (!WriteAll(Header())) {
        ::close(fd_);
        throw JournalError(path + ": the journal cannot be written");
    }
}

JournalWriter::~JournalWriter() {
    ::close(fd_);
}

bool JournalWriter::WriteAll(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

std::vector<std::uint8_t> JournalWriter::Header() {
    std::vector<std::uint8_t> header(std::begin(Journal::kMagic), std::end(Journal::kMagic));
    header.push_back(Journal::kVersion);
    header.resize(Journal::kHeaderSize, 0);
    return header;
}

std::vector<std::uint8_t> JournalWriter::Record(const JournalFrame& frame) {
    std::vector<std::uint8_t> record, payload, deflated;
    PutRecord(frame, record, payload, deflated);
    return record;
}

std::vector<std::uint8_t> JournalWriter::EndRecord(std::uint64_t lastFrame) {
    std::vector<std::uint8_t> record{Journal::kEndRecord};
    PutVarint(record, lastFrame);
    return record;
}

void JournalWriter::Finish(std::uint64_t lastFrame) {
    if (finished_ || (wroteFrame_ && lastFrame < lastFrame_))
        throw std::invalid_argument("the journal's end must follow its last frame");
    if (!WriteAll(EndRecord(lastFrame)))
        throw JournalError(path_ + ": the journal cannot be written");
    finished_ = true;
}

void JournalWriter::Write(const JournalFrame& frame) {
    if (finished_)
        throw std::invalid_argument("the journal has ended");
    if (wroteFrame_ && frame.number <= lastFrame_)
        throw std::invalid_argument(
            "journal frames must increase: " + std::to_string(frame.number) + " after " +
            std::to_string(lastFrame_));
    PutRecord(frame, record_, payload_, deflated_);
    if (!WriteAll(record_))
        throw JournalError(path_ + ": the journal cannot be written");
    wroteFrame_ = true;
    lastFrame_ = frame.number;
}

}  // namespace replay
