#include "bytes/ProtoByteArray.h"

#include <stdexcept>

#include "bytes/Base64.h"
#include "bytes/ZipLibUtils.h"

namespace Tessel {
namespace {

void CheckRange(std::size_t size, int offset, int length, const char* operation) {
    if (offset < 0 || length < 0 || static_cast<std::size_t>(offset) > size ||
        static_cast<std::size_t>(length) > size - static_cast<std::size_t>(offset))
        throw std::out_of_range(std::string(operation) + ": offset and length outside the array");
}

std::vector<uint8_t> CopyOf(const ByteArray& bytes) {
    return bytes.bytes() ? *bytes.bytes() : std::vector<uint8_t>();
}

}  // namespace

ProtoByteArray::ProtoByteArray(std::shared_ptr<MemoryStream> stream)
    : _memoryStream(std::move(stream)), _protoReader(_memoryStream), _protoWriter(_memoryStream) {}

ProtoByteArray::ProtoByteArray(const ByteArray& bytes) : ProtoByteArray(CopyOf(bytes)) {}

void ProtoByteArray::SetPosition(int position) {
    if (position < 0)
        throw std::out_of_range("Position: negative");
    _memoryStream->SetPosition(static_cast<std::size_t>(position));
}

void ProtoByteArray::SetCapacity(int capacity) {
    if (capacity < 0)
        throw std::out_of_range("capacity: negative");
    _memoryStream->SetCapacity(static_cast<std::size_t>(capacity));
}

int ProtoByteArray::ReadBytes(std::vector<uint8_t>& dest, int offset, int length) {
    CheckRange(dest.size(), offset, length, "ReadBytes");
    return static_cast<int>(
        _memoryStream->Read(dest.data() + offset, static_cast<std::size_t>(length)));
}

void ProtoByteArray::WriteBytes(const std::vector<uint8_t>& src, int offset, int length) {
    CheckRange(src.size(), offset, length, "WriteBytes");
    _memoryStream->Write(src.data() + offset, static_cast<std::size_t>(length));
}

std::string ProtoByteArray::ReadBase64ByteStr() const {
    return EncodeBase64(_memoryStream->GetBuffer().data(), _memoryStream->Length());
}

void ProtoByteArray::compress() {
    ReplaceContent(ZipLibUtils::Compress(ToArray()));
}

void ProtoByteArray::uncompress() {
    ReplaceContent(ZipLibUtils::Uncompress(ToArray()));
}

void ProtoByteArray::ReplaceContent(const std::optional<std::vector<uint8_t>>& content) {
    _memoryStream->SetLength(0);
    _memoryStream->SetPosition(0);
    if (content)
        _memoryStream->Write(content->data(), content->size());
}

}  // namespace Tessel
