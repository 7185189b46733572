#include "bytes/ProtoByteReader.h"

#include <bit>
#include <vector>

#include "bytes/ByteErrors.h"
#include "bytes/TextEncoding.h"

namespace Tessel {

float ProtoByteReader::ReadFloat() {
    return std::bit_cast<float>(static_cast<uint32_t>(ReadUnsigned(4)));
}

double ProtoByteReader::ReadDouble() {
    return std::bit_cast<double>(ReadUnsigned(8));
}

// A string read that fails (short or malformed) leaves the position before its count.
template <class ReadCount>
std::string ProtoByteReader::ReadCountedUtf8(ReadCount readCount) {
    const std::size_t start = stream_->Position();
    try {
        return ReadUtf8(readCount());
    } catch (...) {
        stream_->SetPosition(start);
        throw;
    }
}

std::string ProtoByteReader::ReadString() {
    return ReadCountedUtf8([this] { return ReadUInt16(); });
}

std::string ProtoByteReader::ReadLongString() {
    return ReadCountedUtf8([this] { return ReadInt32(); });
}

std::string ProtoByteReader::ReadUTF(int length) {
    return ReadUtf8(length);
}

uint64_t ProtoByteReader::ReadUnsigned(int byteCount) {
    uint8_t bytes[8];
    const auto count = static_cast<std::size_t>(byteCount);
    if (stream_->Available() < count)
        throw EndOfDataError();
    stream_->Read(bytes, count);
    uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

std::string ProtoByteReader::ReadUtf8(int64_t length) {
    if (length < 0)
        throw ByteStreamError("string length is negative");
    const auto count = static_cast<uint64_t>(length);
    if (stream_->Available() < count)
        throw EndOfDataError();
    const std::size_t start = stream_->Position();
    std::vector<uint8_t> bytes(count);
    stream_->Read(bytes.data(), bytes.size());
    try {
        return DecodeUtf8Strict(bytes.data(), bytes.size());
    } catch (...) {
        stream_->SetPosition(start);
        throw;
    }
}

}  // namespace Tessel
