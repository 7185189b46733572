#include "platform/replay/JournalWriter.h"

#include <libdeflate.h>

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

std::vector<std::uint8_t> Payload(const JournalFrame& frame) {
    std::vector<std::uint8_t> payload;
    for (const JournalEvent& event : frame.events) {
        payload.push_back(static_cast<std::uint8_t>(event.kind));
        PutVarint(payload, event.data.size());
        payload.insert(payload.end(), event.data.begin(), event.data.end());
    }
    if (payload.size() > Journal::kMaxPayload)
        throw std::invalid_argument("a journal frame holds at most 64 MiB of events");
    return payload;
}

// The payload deflated, or empty when that does not make it smaller.
std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& payload) {
    if (payload.size() < Journal::kCompressFrom)
        return {};
    // Made once per thread: making one costs more than compressing a frame.
    thread_local const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)>
        compressor(libdeflate_alloc_compressor(6), &libdeflate_free_compressor);
    if (!compressor)
        throw std::bad_alloc();
    std::vector<std::uint8_t> out(payload.size());
    const std::size_t size = libdeflate_deflate_compress(compressor.get(), payload.data(),
                                                         payload.size(), out.data(), out.size());
    if (size == 0 || size >= payload.size())
        return {};
    out.resize(size);
    return out;
}

}  // namespace

JournalWriter::JournalWriter(const std::string& path)
    : file_(std::fopen(path.c_str(), "wb")), path_(path) {
    if (file_ == nullptr)
        throw JournalError(path + ": the journal cannot be created: " + std::strerror(errno));
    const auto header = Header();
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size() ||
        std::fflush(file_) != 0) {
        std::fclose(file_);
        throw JournalError(path + ": the journal cannot be written");
    }
}

JournalWriter::~JournalWriter() {
    std::fclose(file_);
}

std::vector<std::uint8_t> JournalWriter::Header() {
    std::vector<std::uint8_t> header(std::begin(Journal::kMagic), std::end(Journal::kMagic));
    header.push_back(Journal::kVersion);
    header.resize(Journal::kHeaderSize, 0);
    return header;
}

std::vector<std::uint8_t> JournalWriter::Record(const JournalFrame& frame) {
    const std::vector<std::uint8_t> payload = Payload(frame);
    const std::vector<std::uint8_t> deflated = Deflated(payload);
    const std::vector<std::uint8_t>& stored = deflated.empty() ? payload : deflated;
    std::vector<std::uint8_t> record{Journal::kFrameRecord};
    PutVarint(record, frame.number);
    PutVarint(record, stored.size());
    PutVarint(record, deflated.empty() ? 0 : payload.size());
    PutU32(record, libdeflate_crc32(0, payload.data(), payload.size()));
    record.insert(record.end(), stored.begin(), stored.end());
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
    const std::vector<std::uint8_t> record = EndRecord(lastFrame);
    if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() ||
        std::fflush(file_) != 0)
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
    const std::vector<std::uint8_t> record = Record(frame);
    if (std::fwrite(record.data(), 1, record.size(), file_) != record.size() ||
        std::fflush(file_) != 0)
        throw JournalError(path_ + ": the journal cannot be written");
    wroteFrame_ = true;
    lastFrame_ = frame.number;
}

}  // namespace replay
