/*
 * Checks the primitive fields of the package payload by writing and reading them back, comparing
 * exact bytes and feeding damaged input. Integers are four bytes, low byte first; strings have a
 * length prefix in groups of seven bits.
 */
#include "scripts/PayloadCodec.h"

#include <gtest/gtest.h>

namespace Tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PayloadCodecTest, StringLengthRoundTripsAcrossGroupBoundaries) {
    // 127 and 16383 are the largest lengths that fit in one and two groups; the next value needs
    // another.
    for (std::size_t length : {0u, 1u, 127u, 128u, 16383u, 16384u, 70000u}) {
        const std::string text(length, 'x');
        PayloadWriter writer(0);
        writer.WriteString(text);
        // The integer behind the string reads correctly only if exactly the string's bytes were
        // consumed.
        writer.WriteInt32(-2);
        PayloadReader reader(writer.bytes());
        EXPECT_EQ(reader.ReadString("s"), text) << length;
        EXPECT_EQ(reader.ReadInt32("i"), -2);
        EXPECT_EQ(reader.remaining(), 0u);
    }
}

TEST(PayloadCodecTest, WritesLittleEndianAndSevenBitGroups) {
    PayloadWriter writer(0);
    writer.WriteInt32(0x01020304);
    writer.WriteString(std::string(300, 'a'));
    const Bytes& bytes = writer.bytes();
    // 300 is 2 * 128 + 44: 44 with the continue bit gives 0xAC, then 0x02.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{4, 3, 2, 1, 0xAC, 0x02}));
}

TEST(PayloadCodecTest, MalformedOrShortFieldsThrow) {
    const struct {
        const char* what;
        bool isInt;
        Bytes data;
    } cases[] = {
        {"int32 cut short", true, {1, 2, 3}},
        {"string runs past the end", false, {5, 'a', 'b'}},
        {"length byte missing", false, {0x80}},
        {"six length bytes", false, {0x80, 0x80, 0x80, 0x80, 0x80, 0x00}},
        {"length above int32 range", false, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"huge length, no data", false, {0xFF, 0xFF, 0xFF, 0xFF, 0x07}},
    };
    for (const auto& c : cases) {
        PayloadReader reader(c.data);
        if (c.isInt) {
            EXPECT_THROW(reader.ReadInt32("f"), ScriptPackageError) << c.what;
        } else {
            EXPECT_THROW(reader.ReadString("f"), ScriptPackageError) << c.what;
        }
    }
}

}  // namespace
}  // namespace Tessel
