#include "bytes/TextEncoding.h"

#include "bytes/ByteErrors.h"

namespace Tessel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct Utf8Step {
    char32_t codePoint;
    std::size_t length;  // bytes taken: the whole sequence, or its longest malformed prefix
    bool valid;
};

// Decodes the sequence at data; a malformed one takes its maximal invalid prefix so that
// replacing decoders emit one U+FFFD per broken sequence.
Utf8Step NextUtf8(const uint8_t* data, std::size_t size) {
    const uint8_t lead = data[0];
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t continuation = 0;
    char32_t codePoint = 0;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        continuation = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        continuation = 2;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        continuation = 3;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return {kReplacement, 1, false};
    }
    for (std::size_t i = 1; i <= continuation; ++i) {
        if (i >= size || data[i] < low || data[i] > high)
            return {kReplacement, i, false};
        low = 0x80;
        high = 0xBF;
        codePoint = codePoint << 6 | (data[i] & 0x3F);
    }
    return {codePoint, continuation + 1, true};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsSurrogate(char32_t c) {
    return c >= 0xD800 && c <= 0xDFFF;
}

std::string DecodeUtf16(const uint8_t* data, std::size_t size, bool bigEndian) {
    auto unit = [&](std::size_t i) -> char32_t {
        return bigEndian ? char32_t(data[i]) << 8 | data[i + 1]
                         : char32_t(data[i + 1]) << 8 | data[i];
    };
    std::string out;
    std::size_t i = 0;
    for (; i + 2 <= size; i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 4 <= size) {
            char32_t next = unit(i + 2);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, IsSurrogate(c) ? kReplacement : c);
    }
    if (i < size)
        AppendUtf8(out, kReplacement);
    return out;
}

std::string DecodeUtf32(const uint8_t* data, std::size_t size, bool bigEndian) {
    std::string out;
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        char32_t c = bigEndian ? char32_t(data[i]) << 24 | char32_t(data[i + 1]) << 16 |
                                     char32_t(data[i + 2]) << 8 | data[i + 3]
                               : char32_t(data[i + 3]) << 24 | char32_t(data[i + 2]) << 16 |
                                     char32_t(data[i + 1]) << 8 | data[i];
        AppendUtf8(out, c > 0x10FFFF || IsSurrogate(c) ? kReplacement : c);
    }
    if (i < size)
        AppendUtf8(out, kReplacement);
    return out;
}

bool StartsWith(const uint8_t* data, std::size_t size, std::initializer_list<uint8_t> mark) {
    if (size < mark.size())
        return false;
    std::size_t i = 0;
    for (uint8_t b : mark)
        if (data[i++] != b)
            return false;
    return true;
}

void AppendUnit(std::vector<uint8_t>& out, uint32_t value, int bytes, bool bigEndian) {
    for (int i = 0; i < bytes; ++i) {
        int shift = bigEndian ? (bytes - 1 - i) * 8 : i * 8;
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void AppendEncoded(std::vector<uint8_t>& out, char32_t c, TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Utf8: {
            std::string utf8;
            AppendUtf8(utf8, c);
            out.insert(out.end(), utf8.begin(), utf8.end());
            break;
        }
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE: {
            const bool bigEndian = encoding == TextEncoding::Utf16BE;
            if (c < 0x10000) {
                AppendUnit(out, c, 2, bigEndian);
            } else {
                AppendUnit(out, 0xD800 + ((c - 0x10000) >> 10), 2, bigEndian);
                AppendUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), 2, bigEndian);
            }
            break;
        }
        case TextEncoding::Utf32LE:
        case TextEncoding::Utf32BE:
            AppendUnit(out, c, 4, encoding == TextEncoding::Utf32BE);
            break;
        case TextEncoding::Ascii:
            out.push_back(c < 0x80 ? static_cast<uint8_t>(c) : uint8_t{'?'});
            break;
    }
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    auto* data = reinterpret_cast<const uint8_t*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        Utf8Step step = NextUtf8(data + i, text.size() - i);
        if (!step.valid)
            return false;
        i += step.length;
    }
    return true;
}

std::string DecodeUtf8Strict(const uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!IsValidUtf8(text))
        throw EncodingError("bytes are not valid UTF-8");
    return text;
}

std::string DecodeUtf8Replacing(const uint8_t* data, std::size_t size) {
    std::string out;
    out.reserve(size);
    for (std::size_t i = 0; i < size;) {
        Utf8Step step = NextUtf8(data + i, size - i);
        if (step.valid)
            out.append(reinterpret_cast<const char*>(data + i), step.length);
        else
            AppendUtf8(out, kReplacement);
        i += step.length;
    }
    return out;
}

std::string DecodeTextWithByteOrderMark(const uint8_t* data, std::size_t size) {
    if (StartsWith(data, size, {0xEF, 0xBB, 0xBF}))
        return DecodeUtf8Replacing(data + 3, size - 3);
    if (StartsWith(data, size, {0xFF, 0xFE, 0x00, 0x00}))
        return DecodeUtf32(data + 4, size - 4, false);
    if (StartsWith(data, size, {0x00, 0x00, 0xFE, 0xFF}))
        return DecodeUtf32(data + 4, size - 4, true);
    if (StartsWith(data, size, {0xFF, 0xFE}))
        return DecodeUtf16(data + 2, size - 2, false);
    if (StartsWith(data, size, {0xFE, 0xFF}))
        return DecodeUtf16(data + 2, size - 2, true);
    return DecodeUtf8Replacing(data, size);
}

std::vector<uint8_t> EncodeText(std::string_view utf8, TextEncoding encoding) {
    auto* data = reinterpret_cast<const uint8_t*>(utf8.data());
    std::vector<uint8_t> out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        Utf8Step step = NextUtf8(data + i, utf8.size() - i);
        AppendEncoded(out, step.codePoint, encoding);
        i += step.length;
    }
    return out;
}

}  // namespace Tessel
