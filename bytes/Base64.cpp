#include "bytes/Base64.h"

#include <array>

#include "bytes/ByteErrors.h"

namespace Tessel {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;
constexpr int8_t kPadding = -2;
constexpr int8_t kSpace = -3;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
    std::array<int8_t, 256> table{};
    table.fill(kInvalid);
    for (int i = 0; i < 64; ++i)
        table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    table['='] = kPadding;
    for (char c : {' ', '\t', '\r', '\n'})
        table[static_cast<uint8_t>(c)] = kSpace;
    return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::string EncodeBase64(const uint8_t* data, std::size_t size) {
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        uint32_t group = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[group >> shift & 0x3F];
    }
    if (std::size_t rest = size - i; rest > 0) {
        uint32_t group = uint32_t{data[i]} << 16 | (rest == 2 ? uint32_t{data[i + 1]} << 8 : 0);
        text += kAlphabet[group >> 18 & 0x3F];
        text += kAlphabet[group >> 12 & 0x3F];
        text += rest == 2 ? kAlphabet[group >> 6 & 0x3F] : '=';
        text += '=';
    }
    return text;
}

std::vector<uint8_t> DecodeBase64(std::string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int digits = 0;   // of the current group of four
    int padding = 0;  // '=' seen; only more '=' and white space may follow
    for (char c : text) {
        int8_t value = kDecode[static_cast<uint8_t>(c)];
        if (value == kSpace)
            continue;
        if (value == kInvalid)
            throw EncodingError("invalid character in Base64 text");
        if (value == kPadding) {
            if (digits < 2 || ++padding + digits > 4)
                throw EncodingError("misplaced padding in Base64 text");
            continue;
        }
        if (padding > 0)
            throw EncodingError("Base64 text continues after its padding");
        group = group << 6 | static_cast<uint32_t>(value);
        if (++digits == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            digits = 0;
        }
    }
    if (digits == 0)
        return bytes;
    if (digits + padding != 4)
        throw EncodingError("Base64 text length is not a multiple of four");
    group <<= 6 * padding;
    bytes.push_back(static_cast<uint8_t>(group >> 16));
    if (digits == 3)
        bytes.push_back(static_cast<uint8_t>(group >> 8));
    return bytes;
}

}  // namespace Tessel
