#pragma once
// Conversions between UTF-8 text (std::string) and bytes in the Unicode encodings the
// framework meets: strict and replacing UTF-8 decoding, byte-order-mark detection and
// encoding into UTF-16, UTF-32 and ASCII.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

enum class TextEncoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Ascii };

// True when text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The bytes as text; throws EncodingError when they are not well-formed UTF-8.
std::string DecodeUtf8Strict(const uint8_t* data, std::size_t size);

// The bytes as text, each malformed sequence replaced by U+FFFD.
std::string DecodeUtf8Replacing(const uint8_t* data, std::size_t size);
inline std::string ToValidUtf8(std::string_view text) {
    return DecodeUtf8Replacing(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// File text: UTF-8 unless a byte-order mark names UTF-16 or UTF-32 (either byte order);
// the mark itself is dropped and malformed sequences are replaced by U+FFFD.
std::string DecodeTextWithByteOrderMark(const uint8_t* data, std::size_t size);

// The UTF-8 text in the given encoding, without byte-order mark. Malformed input and
// characters the encoding cannot hold become U+FFFD (UTF forms) or '?' (ASCII).
std::vector<uint8_t> EncodeText(std::string_view utf8, TextEncoding encoding);

}  // namespace Tessel
