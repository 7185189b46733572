#pragma once
// Text between the bridge's UTF-8 strings and Java's UTF-16 ones. JNI's own "UTF"
// functions speak modified UTF-8 (NUL as two bytes, characters outside the BMP as two
// three-byte surrogates), so strings cross as UTF-16 instead: exact for every
// character, embedded NULs included.

#include <string>
#include <string_view>

namespace java::jni {

// Bytes that are not UTF-8 (a stray continuation, a truncated or overlong sequence, an
// encoded surrogate, a value above U+10FFFF) become U+FFFD, one per maximal bad run.
std::u16string Utf16FromUtf8(std::string_view utf8);
// A surrogate without its partner becomes U+FFFD.
std::string Utf8FromUtf16(std::u16string_view utf16);

}  // namespace java::jni
