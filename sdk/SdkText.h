#pragma once
// Numbers as the SDK bridge writes them in its log lines.

#include <charconv>
#include <string>

namespace ZendroSDK {

// The shortest decimal text that reads back as the same number ("0.5", "2").
inline std::string DecimalText(double value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, written.ptr);
}

}  // namespace ZendroSDK
