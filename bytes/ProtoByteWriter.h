#pragma once
// Writes typed values in network byte order (most significant byte first) to a stream.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bytes/MemoryStream.h"

namespace Tessel {

class ProtoByteWriter {
  public:
    explicit ProtoByteWriter(std::shared_ptr<MemoryStream> stream) : stream_(std::move(stream)) {}

    void WriteBoolean(bool value) { WriteByte(value ? 1 : 0); }
    void WriteByte(uint8_t value) { stream_->Write(&value, 1); }
    // Every byte of the buffer.
    void WriteBytes(const std::vector<uint8_t>& buffer) {
        stream_->Write(buffer.data(), buffer.size());
    }
    // The low 16 bits of the value.
    void WriteShort(int value) { WriteUnsigned(static_cast<uint16_t>(value), 2); }
    // The low 24 bits of the value.
    void WriteUInt24(uint32_t value) { WriteUnsigned(value & 0xFFFFFF, 3); }
    void WriteInt32(int32_t value) { WriteUnsigned(static_cast<uint32_t>(value), 4); }
    void WriteLong(int64_t value) { WriteUnsigned(static_cast<uint64_t>(value), 8); }
    void WriteFloat(float value);
    void WriteDouble(double value);
    // The null marker: the byte 1.
    void WriteNull() { WriteByte(1); }

    // Unsigned 16-bit byte count, then the UTF-8 bytes; malformed sequences in the text
    // become U+FFFD. Throws std::length_error, writing nothing, past 65,535 bytes.
    void WriteUTF(const std::string& text);
    // The UTF-8 bytes without count; malformed sequences become U+FFFD.
    void WriteUTFBytes(const std::string& text);
    // Signed 32-bit byte count and the bytes in one block; throws EncodingError, writing
    // nothing, when the text is not well-formed UTF-8.
    void WriteLongUTF(const std::string& text);

    // The bytes, raw.
    void WriteByteData(const std::vector<uint8_t>& bytes) { WriteBytes(bytes); }
    // The Base64-decoded bytes, raw; text that does not decode is logged as information
    // and nothing is written.
    void WriteByteData(const std::string& base64);

  private:
    void WriteUnsigned(uint64_t value, int byteCount);

    std::shared_ptr<MemoryStream> stream_;
};

}  // namespace Tessel
