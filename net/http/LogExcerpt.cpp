#include "net/http/LogExcerpt.h"

#include "bytes/TextEncoding.h"

namespace Tessel {

std::string LogExcerpt(std::string_view text, std::size_t maxBytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string excerpt;
    for (unsigned char c : ToValidUtf8(text.substr(0, maxBytes))) {
        if (c < 0x20 || c == 0x7F || c == '\\') {
            excerpt += "\\x";
            excerpt += kHex[c >> 4];
            excerpt += kHex[c & 15];
        } else {
            excerpt += static_cast<char>(c);
        }
    }
    if (text.size() > maxBytes)
        excerpt += "...(" + std::to_string(text.size()) + " bytes)";
    return excerpt;
}

}  // namespace Tessel
