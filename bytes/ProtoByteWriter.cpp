#include "bytes/ProtoByteWriter.h"

#include <bit>
#include <limits>
#include <stdexcept>

#include "bytes/Base64.h"
#include "bytes/ByteErrors.h"
#include "bytes/TextEncoding.h"
#include "core/TesselDebug.h"

namespace Tessel {

void ProtoByteWriter::WriteFloat(float value) {
    WriteUnsigned(std::bit_cast<uint32_t>(value), 4);
}

void ProtoByteWriter::WriteDouble(double value) {
    WriteUnsigned(std::bit_cast<uint64_t>(value), 8);
}

void ProtoByteWriter::WriteUTF(const std::string& text) {
    const std::string utf8 = ToValidUtf8(text);
    if (utf8.size() > std::numeric_limits<uint16_t>::max())
        throw std::length_error("WriteUTF: text longer than 65535 bytes");
    WriteUnsigned(utf8.size(), 2);
    stream_->Write(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

void ProtoByteWriter::WriteUTFBytes(const std::string& text) {
    const std::string utf8 = ToValidUtf8(text);
    stream_->Write(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
}

void ProtoByteWriter::WriteLongUTF(const std::string& text) {
    if (!IsValidUtf8(text))
        throw EncodingError("WriteLongUTF: text is not valid UTF-8");
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        throw std::length_error("WriteLongUTF: text too long");
    std::vector<uint8_t> block(4 + text.size());
    const auto count = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i)
        block[static_cast<std::size_t>(i)] = static_cast<uint8_t>(count >> (24 - 8 * i));
    std::copy(text.begin(), text.end(), block.begin() + 4);
    WriteBytes(block);
}

void ProtoByteWriter::WriteByteData(const std::string& base64) {
    try {
        WriteBytes(DecodeBase64(base64));
    } catch (const EncodingError& error) {
        TesselDebug::Log(error.what());
    }
}

void ProtoByteWriter::WriteUnsigned(uint64_t value, int byteCount) {
    uint8_t bytes[8];
    for (int i = 0; i < byteCount; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * (byteCount - 1 - i)));
    stream_->Write(bytes, static_cast<std::size_t>(byteCount));
}

}  // namespace Tessel
