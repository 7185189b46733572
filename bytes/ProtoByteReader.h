#pragma once
// Reads typed values in network byte order (most significant byte first) from a stream.
// A read that needs more bytes than remain throws EndOfDataError, and a string that is
// not well-formed UTF-8 throws EncodingError; a failed read consumes nothing.

#include <cstdint>
#include <memory>
#include <string>

#include "bytes/MemoryStream.h"

namespace Tessel {

class ProtoByteReader {
  public:
    explicit ProtoByteReader(std::shared_ptr<MemoryStream> stream) : stream_(std::move(stream)) {}

    // Any non-zero byte reads as true.
    bool ReadBoolean() { return ReadByte() != 0; }
    uint8_t ReadByte() { return static_cast<uint8_t>(ReadUnsigned(1)); }
    int8_t ReadSByte() { return static_cast<int8_t>(ReadUnsigned(1)); }
    int16_t ReadInt16() { return static_cast<int16_t>(ReadUnsigned(2)); }
    uint16_t ReadUInt16() { return static_cast<uint16_t>(ReadUnsigned(2)); }
    uint32_t ReadUInt24() { return static_cast<uint32_t>(ReadUnsigned(3)); }
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUnsigned(4)); }
    uint32_t ReadUInt32() { return static_cast<uint32_t>(ReadUnsigned(4)); }
    float ReadFloat();
    double ReadDouble();

    // Unsigned 16-bit byte count, then that many bytes of strict UTF-8.
    std::string ReadString();
    // Signed 32-bit byte count, then that many bytes of strict UTF-8.
    std::string ReadLongString();
    // length bytes of strict UTF-8 without a count.
    std::string ReadUTF(int length);

  private:
    uint64_t ReadUnsigned(int byteCount);
    std::string ReadUtf8(int64_t length);
    template <class ReadCount>
    std::string ReadCountedUtf8(ReadCount readCount);

    std::shared_ptr<MemoryStream> stream_;
};

}  // namespace Tessel
