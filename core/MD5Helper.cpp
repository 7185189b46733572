#include "core/MD5Helper.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "core/FileHelper.h"
#include "core/TesselDebug.h"

namespace Tessel {
namespace {

std::string Digest(const uint8_t* data, std::size_t size, bool upperCase) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        text += digits[digest[i] >> 4];
        text += digits[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace

std::string MD5Helper::HashBytes(const std::vector<uint8_t>& bytes) {
    return Digest(bytes.data(), bytes.size(), true);
}

std::string MD5Helper::HashBytes(const ByteArray& byteArray) {
    if (!byteArray.bytes())
        throw std::invalid_argument("HashBytes: the ByteArray holds no bytes");
    return HashBytes(*byteArray.bytes());
}

std::string MD5Helper::HashString(const std::string& sourceString) {
    return HashString(TextEncoding::Utf8, sourceString);
}

std::string MD5Helper::HashString(TextEncoding encode, const std::string& sourceString) {
    if (encode == TextEncoding::Utf8)
        return Digest(reinterpret_cast<const uint8_t*>(sourceString.data()), sourceString.size(),
                      false);
    std::vector<uint8_t> bytes = EncodeText(sourceString, encode);
    return Digest(bytes.data(), bytes.size(), false);
}

std::string MD5Helper::HashFile(const std::string& path) {
    std::optional<std::vector<uint8_t>> bytes = FileHelper::ReadAllBytes(path, false);
    return bytes ? HashBytes(*bytes) : std::string();
}

}  // namespace Tessel
