#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bytes/Base64.h"
#include "bytes/ByteErrors.h"
#include "bytes/TextEncoding.h"

namespace Tessel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(Base64, EncodesAndDecodesEveryPaddingLength) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& [plain, encoded] : cases) {
        const Bytes bytes = Of(plain);
        EXPECT_EQ(EncodeBase64(bytes.data(), bytes.size()), encoded);
        EXPECT_EQ(DecodeBase64(encoded), bytes) << encoded;
    }
    EXPECT_EQ(DecodeBase64(" Zm9v\r\nYg==\n"), Of("foob"));
}

TEST(Base64, RejectsMalformedText) {
    for (const char* text : {"Zm9", "Zg=", "Z===", "Zm9v=", "Zg==Zg==", "Zm-v", "Zm9v\x80"})
        EXPECT_THROW(DecodeBase64(text), EncodingError) << text;
}

TEST(TextEncoding, ValidatesUtf8Strictly) {
    const std::pair<const char*, bool> cases[] = {
        {"plain", true},
        {"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x99\x82", true},
        {"\xC0\xAF", false},          // overlong '/'
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x9C", false},          // cut
        {"\x80", false},              // stray continuation
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsValidUtf8(text), valid) << ::testing::PrintToString(text);
}

TEST(TextEncoding, ReplacesEachBrokenSequenceOnce) {
    EXPECT_EQ(ToValidUtf8("a\xE2\x9C"
                          "b\xFF\xC3\xA9"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD\xC3\xA9");
}

TEST(TextEncoding, EncodesIntoOtherEncodings) {
    const std::string text = "A\xC3\xA9\xF0\x9F\x99\x82";  // A, e acute, U+1F642
    EXPECT_EQ(EncodeText(text, TextEncoding::Utf16LE),
              (Bytes{'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x42, 0xDE}));
    EXPECT_EQ(EncodeText(text, TextEncoding::Utf16BE),
              (Bytes{0, 'A', 0, 0xE9, 0xD8, 0x3D, 0xDE, 0x42}));
    EXPECT_EQ(EncodeText(text, TextEncoding::Utf32LE),
              (Bytes{'A', 0, 0, 0, 0xE9, 0, 0, 0, 0x42, 0xF6, 1, 0}));
    EXPECT_EQ(EncodeText(text, TextEncoding::Ascii), Of("A??"));
    EXPECT_EQ(EncodeText(text, TextEncoding::Utf8), Of(text));
}

}  // namespace
}  // namespace Tessel
