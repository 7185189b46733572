#pragma once
// MD5 digests in the framework's two hexadecimal forms: upper-case for data, lower-case
// for text. Every call computes its own digest, so any thread may use it.

#include <cstdint>
#include <string>
#include <vector>

#include "bytes/ByteArray.h"
#include "bytes/TextEncoding.h"

namespace Tessel {

class MD5Helper {
  public:
    MD5Helper() = delete;

    // 32 upper-case hexadecimal digits.
    static std::string HashBytes(const std::vector<uint8_t>& bytes);
    // The same for the array's bytes; throws std::invalid_argument when it has none.
    static std::string HashBytes(const ByteArray& byteArray);

    // 32 lower-case hexadecimal digits of the text's UTF-8 bytes.
    static std::string HashString(const std::string& sourceString);
    // 32 lower-case hexadecimal digits of the text's bytes in the given encoding.
    static std::string HashString(TextEncoding encode, const std::string& sourceString);

    // HashBytes of the whole file; logs the failure and returns "" when it cannot be read.
    static std::string HashFile(const std::string& path);
};

}  // namespace Tessel
