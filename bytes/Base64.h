#pragma once
// Standard Base64 (RFC 4648 alphabet, '=' padding).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

std::string EncodeBase64(const uint8_t* data, std::size_t size);

// Decodes padded Base64, ignoring white space; throws EncodingError on any other
// character, misplaced padding or a length that is not a multiple of four.
std::vector<uint8_t> DecodeBase64(std::string_view text);

}  // namespace Tessel
