#include "bytes/ByteArray.h"

#include "bytes/Base64.h"
#include "bytes/TextEncoding.h"
#include "bytes/ZipLibUtils.h"
#include "core/TesselDebug.h"

namespace Tessel {
namespace {

ByteArray::Bytes Shared(std::optional<std::vector<uint8_t>> bytes) {
    return bytes ? std::make_shared<std::vector<uint8_t>>(std::move(*bytes)) : nullptr;
}

const std::vector<uint8_t>& ContentOf(const ByteArray::Bytes& bytes) {
    static const std::vector<uint8_t> none;
    return bytes ? *bytes : none;
}

}  // namespace

void ByteArray::UnCompress() {
    if (_unCompressFlag)
        return;
    _unCompressFlag = true;
    try {
        _bytes = Shared(ZipLibUtils::Uncompress(ContentOf(_bytes)));
    } catch (const std::exception& error) {
        TesselDebug::LogError(error.what());
        _bytes = nullptr;
    }
}

void ByteArray::Compress() {
    _unCompressFlag = false;
    _bytes = Shared(ZipLibUtils::Compress(ContentOf(_bytes)));
}

std::string ByteArray::ToBase64String() const {
    const std::vector<uint8_t>& content = ContentOf(_bytes);
    return EncodeBase64(content.data(), content.size());
}

std::string ByteArray::ToUTF8String() const {
    const std::vector<uint8_t>& content = ContentOf(_bytes);
    return DecodeUtf8Replacing(content.data(), content.size());
}

ByteArray ByteArray::CreateFromUtf8(const std::string& text) {
    return ByteArray(std::vector<uint8_t>(text.begin(), text.end()));
}

ByteArray ByteArray::CreateFromBase64(const std::string& text) {
    return ByteArray(DecodeBase64(text));
}

std::optional<ByteArray> ByteArray::CreateFromWWW(const std::shared_ptr<engine::WebRequest>& www) {
    if (!www || !www->isDone() || (www->error() && !www->error()->empty()))
        return std::nullopt;
    return ByteArray(www->data());
}

}  // namespace Tessel
