// The Java bridge's text conversion on any bytes: UTF-8 from a script to Java's UTF-16,
// and any UTF-16 units from Java back. Whatever comes in, what goes out is well formed:
// converting it again changes nothing.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/java/jni/Utf16.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using java::jni::Utf16FromUtf8;
    using java::jni::Utf8FromUtf16;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string utf16 = Utf16FromUtf8(bytes);
    if (Utf16FromUtf8(Utf8FromUtf16(utf16)) != utf16)
        std::abort();

    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    const std::string utf8 = Utf8FromUtf16(units);
    if (Utf8FromUtf16(Utf16FromUtf8(utf8)) != utf8)
        std::abort();
    return 0;
}
