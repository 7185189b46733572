#pragma once
// A growable in-memory byte stream with typed reads and writes in network byte order.
// Reads and writes share one position. Reads past the end throw EndOfDataError.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bytes/ByteArray.h"
#include "bytes/MemoryStream.h"
#include "bytes/ProtoByteReader.h"
#include "bytes/ProtoByteWriter.h"

namespace Tessel {

class ProtoByteArray {
  public:
    ProtoByteArray() : ProtoByteArray(std::make_shared<MemoryStream>()) {}
    // Shares the stream; its position stays where it is.
    explicit ProtoByteArray(std::shared_ptr<MemoryStream> stream);
    // A new stream over a copy of the bytes, at position 0.
    explicit ProtoByteArray(const std::vector<uint8_t>& bytes)
        : ProtoByteArray(std::make_shared<MemoryStream>(bytes)) {}
    // A new stream over a copy of the array's bytes (none when it holds no array).
    explicit ProtoByteArray(const ByteArray& bytes);

    uint32_t Length() const { return static_cast<uint32_t>(_memoryStream->Length()); }
    int Position() const { return static_cast<int>(_memoryStream->Position()); }
    // Throws std::out_of_range for a negative position.
    void SetPosition(int position);
    const std::shared_ptr<MemoryStream>& memoryStream() const { return _memoryStream; }
    int64_t bytesAvailable() const { return int64_t{Length()} - Position(); }
    int capacity() const { return static_cast<int>(_memoryStream->Capacity()); }
    // Throws std::out_of_range when negative or below the length.
    void SetCapacity(int capacity);

    // The whole internal buffer, spare capacity included.
    const std::vector<uint8_t>& GetBuffer() const { return _memoryStream->GetBuffer(); }
    std::vector<uint8_t> ToArray() const { return _memoryStream->ToArray(); }

    bool ReadBoolean() { return _protoReader.ReadBoolean(); }
    int8_t ReadByte() { return _protoReader.ReadSByte(); }
    uint8_t ReadUnsignedByte() { return _protoReader.ReadByte(); }
    int16_t ReadShort() { return _protoReader.ReadInt16(); }
    uint16_t ReadUnsignedShort() { return _protoReader.ReadUInt16(); }
    int32_t ReadInt() { return _protoReader.ReadInt32(); }
    uint32_t ReadUnsignedInt() { return _protoReader.ReadUInt32(); }
    float ReadFloat() { return _protoReader.ReadFloat(); }
    double ReadDouble() { return _protoReader.ReadDouble(); }
    std::string ReadUTF() { return _protoReader.ReadString(); }
    std::string ReadUTFBytes(int length) { return _protoReader.ReadUTF(length); }
    // Copies up to length bytes (fewer when the content ends) into dest from offset on and
    // returns how many; throws std::out_of_range, reading nothing, when dest is too short.
    int ReadBytes(std::vector<uint8_t>& dest, int offset, int length);

    void WriteBoolean(bool value) { _protoWriter.WriteBoolean(value); }
    void WriteByte(uint8_t value) { _protoWriter.WriteByte(value); }
    void WriteShort(int value) { _protoWriter.WriteShort(value); }
    void WriteInt(int32_t value) { _protoWriter.WriteInt32(value); }
    void WriteUnsignedInt(uint32_t value) { _protoWriter.WriteInt32(static_cast<int32_t>(value)); }
    void WriteFloat(float value) { _protoWriter.WriteFloat(value); }
    void WriteDouble(double value) { _protoWriter.WriteDouble(value); }
    void WriteUTF(const std::string& text) { _protoWriter.WriteUTF(text); }
    void WriteUTFBytes(const std::string& text) { _protoWriter.WriteUTFBytes(text); }
    // The length bytes of src from offset on; throws std::out_of_range, writing nothing,
    // when they are not all inside src.
    void WriteBytes(const std::vector<uint8_t>& src, int offset, int length);
    void WriteByteData(const std::vector<uint8_t>& bytes) { _protoWriter.WriteByteData(bytes); }
    void WriteByteData(const std::string& base64) { _protoWriter.WriteByteData(base64); }

    // Base64 of the whole content, whatever the position; the position does not move.
    std::string ReadBase64ByteStr() const;

    // Replace the whole content by its gzip form / its gunzipped form, written from
    // position 0; the position ends after it. A stream that does not decompress throws
    // GzipError and leaves the content as it was.
    void compress();
    void uncompress();

    ProtoByteReader& reader() { return _protoReader; }
    ProtoByteWriter& writer() { return _protoWriter; }

  private:
    void ReplaceContent(const std::optional<std::vector<uint8_t>>& content);

    std::shared_ptr<MemoryStream> _memoryStream;
    ProtoByteReader _protoReader;
    ProtoByteWriter _protoWriter;
};

}  // namespace Tessel
