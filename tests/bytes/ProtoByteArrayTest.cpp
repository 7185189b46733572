#include "bytes/ProtoByteArray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "bytes/ByteErrors.h"
#include "bytes/ProtoByteArrayConverter.h"
#include "tests/support/LogCapture.h"

namespace Tessel {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<uint8_t>;

Bytes Written(const std::function<void(ProtoByteArray&)>& write) {
    ProtoByteArray stream;
    write(stream);
    return stream.ToArray();
}

TEST(ProtoByteArray, WritesBigEndianWireForms) {
    struct Case {
        const char* name;
        std::function<void(ProtoByteArray&)> write;
        Bytes expected;
    };
    const Case cases[] = {
        {"WriteInt(1)", [](auto& s) { s.WriteInt(1); }, {0, 0, 0, 1}},
        {"WriteInt(-2)", [](auto& s) { s.WriteInt(-2); }, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"WriteUnsignedInt",
         [](auto& s) { s.WriteUnsignedInt(0xA1B2C3D4); },
         {0xA1, 0xB2, 0xC3, 0xD4}},
        {"WriteShort(-2)", [](auto& s) { s.WriteShort(-2); }, {0xFF, 0xFE}},
        {"WriteShort keeps low bits", [](auto& s) { s.WriteShort(0x12345); }, {0x23, 0x45}},
        {"WriteUInt24(258)", [](auto& s) { s.writer().WriteUInt24(258); }, {0, 1, 2}},
        {"WriteUInt24 keeps low bits",
         [](auto& s) { s.writer().WriteUInt24(0x01ABCDEF); },
         {0xAB, 0xCD, 0xEF}},
        {"WriteLong",
         [](auto& s) { s.writer().WriteLong(-2); },
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"WriteFloat(1)", [](auto& s) { s.WriteFloat(1.0f); }, {0x3F, 0x80, 0, 0}},
        {"WriteDouble(1)", [](auto& s) { s.WriteDouble(1.0); }, {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
        {"WriteBoolean, WriteByte",
         [](auto& s) {
             s.WriteBoolean(true);
             s.WriteBoolean(false);
             s.WriteByte(7);
         },
         {1, 0, 7}},
        {"WriteUTF empty", [](auto& s) { s.WriteUTF(""); }, {0, 0}},
        {"WriteUTF", [](auto& s) { s.WriteUTF("h\xC3\xA9"); }, {0, 3, 'h', 0xC3, 0xA9}},
        {"WriteUTF replaces malformed bytes",
         [](auto& s) { s.WriteUTF("a\xFF"); },
         {0, 4, 'a', 0xEF, 0xBF, 0xBD}},
        {"WriteLongUTF", [](auto& s) { s.writer().WriteLongUTF("ok"); }, {0, 0, 0, 2, 'o', 'k'}},
        {"WriteUTFBytes", [](auto& s) { s.WriteUTFBytes("ab"); }, {'a', 'b'}},
        {"WriteNull", [](auto& s) { s.writer().WriteNull(); }, {1}},
        {"WriteBytes range",
         [](auto& s) {
             s.WriteBytes({1, 2, 3, 4, 5}, 1, 3);
         },
         {2, 3, 4}},
        {"WriteByteData bytes",
         [](auto& s) {
             s.WriteByteData(Bytes{9, 8});
         },
         {9, 8}},
        {"WriteByteData Base64", [](auto& s) { s.WriteByteData(std::string("AQID")); }, {1, 2, 3}},
    };
    for (const auto& c : cases)
        EXPECT_THAT(Written(c.write), ElementsAreArray(c.expected)) << c.name;
}

TEST(ProtoByteArray, ReadsBackWhatWasWritten) {
    ProtoByteArray stream;
    stream.WriteBoolean(true);
    stream.WriteByte(0xF0);
    stream.WriteShort(-300);
    stream.WriteShort(65000);
    stream.WriteInt(-123456789);
    stream.WriteUnsignedInt(4000000000u);
    stream.WriteFloat(-2.5f);
    stream.WriteDouble(3.141592653589793);
    stream.WriteUTF("tiles \xE2\x9C\x93");
    stream.writer().WriteUInt24(0xFEDCBA);
    stream.writer().WriteLongUTF("long");
    stream.WriteUTFBytes("bare");
    stream.WriteByte(0x42);

    stream.SetPosition(0);
    EXPECT_TRUE(stream.ReadBoolean());
    EXPECT_EQ(stream.ReadByte(), -16);
    EXPECT_EQ(stream.ReadShort(), -300);
    EXPECT_EQ(stream.ReadUnsignedShort(), 65000);
    EXPECT_EQ(stream.ReadInt(), -123456789);
    EXPECT_EQ(stream.ReadUnsignedInt(), 4000000000u);
    EXPECT_EQ(stream.ReadFloat(), -2.5f);
    EXPECT_EQ(stream.ReadDouble(), 3.141592653589793);
    EXPECT_EQ(stream.ReadUTF(), "tiles \xE2\x9C\x93");
    EXPECT_EQ(stream.reader().ReadUInt24(), 0xFEDCBAu);
    EXPECT_EQ(stream.reader().ReadLongString(), "long");
    EXPECT_EQ(stream.ReadUTFBytes(4), "bare");
    EXPECT_EQ(stream.ReadUnsignedByte(), 0x42);
    EXPECT_EQ(stream.bytesAvailable(), 0);
}

TEST(ProtoByteArray, AnyNonZeroByteReadsAsTrue) {
    ProtoByteArray stream(Bytes{0, 1, 0x80});
    EXPECT_FALSE(stream.ReadBoolean());
    EXPECT_TRUE(stream.ReadBoolean());
    EXPECT_TRUE(stream.ReadBoolean());
}

// Each read finds too few bytes; it throws and the position stays where it was.
TEST(ProtoByteArray, ShortReadsFailWithoutConsuming) {
    struct Case {
        const char* name;
        Bytes content;
        std::function<void(ProtoByteArray&)> read;
    };
    const Case cases[] = {
        {"byte of nothing", {}, [](auto& s) { s.ReadByte(); }},
        {"boolean of nothing", {}, [](auto& s) { s.ReadBoolean(); }},
        {"short of 1", {1}, [](auto& s) { s.ReadShort(); }},
        {"uint24 of 2", {1, 2}, [](auto& s) { s.reader().ReadUInt24(); }},
        {"int of 3", {1, 2, 3}, [](auto& s) { s.ReadInt(); }},
        {"float of 3", {1, 2, 3}, [](auto& s) { s.ReadFloat(); }},
        {"double of 7", {1, 2, 3, 4, 5, 6, 7}, [](auto& s) { s.ReadDouble(); }},
        {"UTF count only", {0}, [](auto& s) { s.ReadUTF(); }},
        {"UTF text cut", {0, 5, 'a', 'b'}, [](auto& s) { s.ReadUTF(); }},
        {"long string cut", {0, 0, 0, 9, 'a'}, [](auto& s) { s.reader().ReadLongString(); }},
        {"bare text cut", {'a', 'b'}, [](auto& s) { s.ReadUTFBytes(3); }},
    };
    for (const auto& c : cases) {
        ProtoByteArray stream(c.content);
        EXPECT_THROW(c.read(stream), EndOfDataError) << c.name;
        EXPECT_EQ(stream.Position(), 0) << c.name;
    }
}

TEST(ProtoByteArray, MalformedStringsFailWithoutConsuming) {
    struct Case {
        const char* name;
        Bytes content;
        std::function<void(ProtoByteArray&)> read;
    };
    const Case cases[] = {
        {"invalid byte", {0, 2, 'a', 0xFF}, [](auto& s) { s.ReadUTF(); }},
        {"overlong form", {0, 2, 0xC0, 0xAF}, [](auto& s) { s.ReadUTF(); }},
        {"surrogate", {0xED, 0xA0, 0x80}, [](auto& s) { s.ReadUTFBytes(3); }},
        {"cut sequence", {0, 0, 0, 1, 0xE2}, [](auto& s) { s.reader().ReadLongString(); }},
        {"negative long count",
         {0xFF, 0xFF, 0xFF, 0xFF},
         [](auto& s) { s.reader().ReadLongString(); }},
        {"negative bare count", {'a'}, [](auto& s) { s.ReadUTFBytes(-1); }},
    };
    for (const auto& c : cases) {
        ProtoByteArray stream(c.content);
        EXPECT_THROW(c.read(stream), ByteStreamError) << c.name;
        EXPECT_EQ(stream.Position(), 0) << c.name;
    }
    ProtoByteArray empty(Bytes{0, 0});
    EXPECT_EQ(empty.ReadUTF(), "");
}

TEST(ProtoByteArray, ReadBytesTakesWhatRemainsAndChecksTheDestination) {
    ProtoByteArray stream(Bytes{1, 2, 3});
    Bytes dest(5, 0);
    EXPECT_EQ(stream.ReadBytes(dest, 1, 4), 3);
    EXPECT_THAT(dest, ElementsAre(0, 1, 2, 3, 0));
    EXPECT_EQ(stream.ReadBytes(dest, 0, 2), 0);
    stream.SetPosition(0);
    EXPECT_THROW(stream.ReadBytes(dest, 3, 3), std::out_of_range);
    EXPECT_THROW(stream.ReadBytes(dest, -1, 1), std::out_of_range);
    EXPECT_EQ(stream.Position(), 0);
}

TEST(ProtoByteArray, WritesOutsideTheSourceOrLimitsWriteNothing) {
    ProtoByteArray stream;
    EXPECT_THROW(stream.WriteBytes({1, 2, 3}, 2, 2), std::out_of_range);
    EXPECT_THROW(stream.WriteBytes({1, 2, 3}, -1, 1), std::out_of_range);
    EXPECT_THROW(stream.WriteUTF(std::string(65536, 'a')), std::length_error);
    EXPECT_THROW(stream.writer().WriteLongUTF("bad \xFF"), EncodingError);
    {
        Tessel::testing::LogCapture log;
        stream.WriteByteData(std::string("not base64!"));
        EXPECT_EQ(log.At(engine::LogSeverity::Info).size(), 1u);
    }
    EXPECT_EQ(stream.Length(), 0u);
    stream.WriteUTF(std::string(65535, 'a'));
    EXPECT_EQ(stream.Length(), 65537u);
}

TEST(ProtoByteArray, SharesPositionAndStreamAcrossWrappers) {
    auto memory = std::make_shared<MemoryStream>(Bytes{0, 0, 0, 7, 0, 0, 0, 9});
    memory->SetPosition(4);
    ProtoByteArray stream(memory);
    EXPECT_EQ(stream.Position(), 4);
    EXPECT_EQ(stream.ReadInt(), 9);
    stream.SetPosition(0);
    stream.WriteInt(5);
    EXPECT_EQ(memory->Position(), 4u);
    EXPECT_EQ(stream.ReadInt(), 9);
    EXPECT_THROW(stream.SetPosition(-1), std::out_of_range);
}

TEST(ProtoByteArray, WritingPastTheEndFillsTheGapWithZeros) {
    ProtoByteArray stream;
    stream.SetPosition(3);
    stream.WriteByte(9);
    EXPECT_THAT(stream.ToArray(), ElementsAre(0, 0, 0, 9));
    EXPECT_EQ(stream.bytesAvailable(), 0);
}

TEST(ProtoByteArray, BufferAndCapacity) {
    ProtoByteArray stream;
    stream.WriteInt(1);
    EXPECT_GE(stream.capacity(), 4);
    EXPECT_EQ(static_cast<int>(stream.GetBuffer().size()), stream.capacity());
    stream.SetCapacity(4);
    EXPECT_EQ(stream.capacity(), 4);
    EXPECT_THAT(stream.ToArray(), ElementsAre(0, 0, 0, 1));
    EXPECT_THROW(stream.SetCapacity(3), std::out_of_range);
}

TEST(ProtoByteArray, Base64CoversTheWholeContentWhateverThePosition) {
    ProtoByteArray stream(Bytes{'t', 'i', 'l', 'e', 's'});
    stream.ReadShort();
    stream.SetCapacity(64);
    EXPECT_EQ(stream.ReadBase64ByteStr(), "dGlsZXM=");
    EXPECT_EQ(stream.Position(), 2);
}

TEST(ProtoByteArray, CompressAndUncompressRestoreTheContent) {
    ProtoByteArray stream;
    for (int i = 0; i < 3000; ++i)
        stream.WriteInt(i % 17);
    const Bytes original = stream.ToArray();
    stream.SetPosition(5);
    stream.compress();
    EXPECT_LT(stream.Length(), original.size());
    EXPECT_EQ(stream.Position(), static_cast<int>(stream.Length()));
    stream.SetPosition(3);
    stream.uncompress();
    EXPECT_EQ(stream.ToArray(), original);
    EXPECT_EQ(stream.Position(), static_cast<int>(original.size()));
}

TEST(ProtoByteArray, UncompressOfAnythingButGzipKeepsTheContent) {
    ProtoByteArray stream(Bytes{1, 2, 3});
    EXPECT_THROW(stream.uncompress(), GzipError);
    EXPECT_THAT(stream.ToArray(), ElementsAre(1, 2, 3));
}

TEST(ProtoByteArray, ConstructsFromAByteArrayByCopy) {
    ByteArray bytes(Bytes{0, 1});
    ProtoByteArray stream(bytes);
    (*bytes.bytes())[1] = 9;
    EXPECT_EQ(stream.ReadShort(), 1);
    EXPECT_EQ(ProtoByteArray(ByteArray(ByteArray::Bytes())).Length(), 0u);
}

TEST(ProtoByteArrayConverter, ConvertsToBytesOnly) {
    ProtoByteArrayConverter converter;
    ProtoByteArray stream(Bytes{4, 5});
    EXPECT_TRUE(converter.CanConvertTo(typeid(Bytes)));
    EXPECT_FALSE(converter.CanConvertTo(typeid(std::string)));
    EXPECT_THAT(std::any_cast<Bytes>(converter.ConvertTo(stream, typeid(Bytes))),
                ElementsAre(4, 5));
    EXPECT_THROW(converter.ConvertTo(stream, typeid(int)), std::invalid_argument);
}

}  // namespace
}  // namespace Tessel
