#include "net/socket/ByteMsgArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tessel::testing {
namespace {

using Bytes = ByteMsgArray::Bytes;

std::string ReadError(const std::string& tag) {
    return tag + ByteMsgArray::kReadSuffix;
}

// The message of the error `action` throws ("" when none).
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

Bytes Written(ByteMsgArray& buffer) {
    return Bytes(buffer.Buff().begin(), buffer.Buff().begin() + buffer.Length());
}

TEST(ByteMsgArrayTest, WritersStoreLittleEndianBytes) {
    struct Case {
        const char* name;
        std::function<void(ByteMsgArray&)> write;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"bool", [](ByteMsgArray& b) { b.WriteBool(true); }, {1, 0}},
        {"byte", [](ByteMsgArray& b) { b.WriteByte(0xAB); }, {0xAB}},
        {"short", [](ByteMsgArray& b) { b.WriteShort(-2); }, {0xFE, 0xFF}},
        {"ushort", [](ByteMsgArray& b) { b.WriteUShort(0x1234); }, {0x34, 0x12}},
        {"int", [](ByteMsgArray& b) { b.WriteInt(1); }, {1, 0, 0, 0}},
        {"uint", [](ByteMsgArray& b) { b.WriteUInt(0xA1B2C3D4); }, {0xD4, 0xC3, 0xB2, 0xA1}},
        {"float", [](ByteMsgArray& b) { b.WriteFloat(1.f); }, {0, 0, 0x80, 0x3F}},
        {"double", [](ByteMsgArray& b) { b.WriteDouble(-2.0); }, {0, 0, 0, 0, 0, 0, 0, 0xC0}},
        {"string", [](ByteMsgArray& b) { b.WriteString("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"sized block",
         [](ByteMsgArray& b) {
             b.WriteBytes(Bytes{7, 8, 9}, 3, true);
         },
         {3, 0, 7, 8, 9}},
        {"bare block",
         [](ByteMsgArray& b) {
             b.WriteBytes(Bytes{7, 8, 9}, 2, false);
         },
         {7, 8}},
    };
    for (const Case& c : cases) {
        ByteMsgArray buffer(64);
        c.write(buffer);
        EXPECT_EQ(Written(buffer), c.bytes) << c.name;
        EXPECT_EQ(buffer.Postion(), static_cast<int>(c.bytes.size())) << c.name;
    }
}

TEST(ByteMsgArrayTest, ReadersReturnWhatWasWritten) {
    ByteMsgArray buffer(256);
    buffer.WriteBool(true);
    buffer.WriteByte(200);
    buffer.WriteShort(-300);
    buffer.WriteUShort(60000);
    buffer.WriteInt(-70000);
    buffer.WriteUInt(4000000000u);
    buffer.WriteFloat(2.5f);
    buffer.WriteDouble(-1e300);
    buffer.WriteString("héllo");
    buffer.WriteBytes(Bytes{1, 2, 3}, 3, true);
    buffer.WriteBytes(Bytes{4, 5}, 2, false);
    buffer.SetPostion(0);

    EXPECT_TRUE(buffer.ReadBoolean());
    EXPECT_EQ(buffer.ReadByte(), 200);
    EXPECT_EQ(buffer.ReadShort(), -300);
    EXPECT_EQ(buffer.ReadUShort(), 60000);
    EXPECT_EQ(buffer.ReadInt(), -70000);
    EXPECT_EQ(buffer.ReadUInt(), 4000000000u);
    EXPECT_EQ(buffer.ReadFloat(), 2.5f);
    EXPECT_EQ(buffer.ReadDouble(), -1e300);
    EXPECT_EQ(buffer.ReadString(), "héllo");
    const int beforeBlock = buffer.Postion();
    ByteMsgArray block = buffer.ReadBytes();
    EXPECT_EQ(buffer.Postion(), beforeBlock + 5);
    EXPECT_EQ(block.Length(), 3);
    EXPECT_EQ(block.Postion(), 0);
    EXPECT_EQ(block.ReadByte(), 1);
    EXPECT_EQ(buffer.ReadBytes(2), (Bytes{4, 5}));
    EXPECT_EQ(buffer.Postion(), buffer.Length());
}

// A nested block holds only its bytes until its full storage is asked for or written.
TEST(ByteMsgArrayTest, NestedBlockKeepsTheDefaultCapacity) {
    ByteMsgArray outer(16);
    outer.WriteBytes(Bytes{9, 8, 7}, 3, true);
    outer.SetPostion(0);
    ByteMsgArray block = outer.ReadBytes();
    EXPECT_EQ(block.MaxSize(), ByteMsgArray::kDefaultMaxSize);
    Bytes expected(ByteMsgArray::kDefaultMaxSize, 0);
    expected[0] = 9, expected[1] = 8, expected[2] = 7;
    EXPECT_EQ(ByteMsgArray(block).Buff(), expected);

    // Written past its bytes: the gap reads as zero, the end of the storage still holds.
    block.SetPostion(10);
    block.WriteByte(5);
    EXPECT_EQ(Written(block), (Bytes{9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 5}));
    block.SetPostion(ByteMsgArray::kDefaultMaxSize - 1);
    EXPECT_NO_THROW(block.WriteByte(1));
    EXPECT_THROW(block.WriteByte(1), std::out_of_range);

    // A block appended to itself copies its own bytes.
    outer.SetPostion(0);
    ByteMsgArray self = outer.ReadBytes();
    self.SetPostion(3);
    self.WriteBytes(self, false);
    EXPECT_EQ(Written(self), (Bytes{9, 8, 7, 9, 8, 7}));
}

TEST(ByteMsgArrayTest, AnyNonZeroFirstByteReadsTrue) {
    ByteMsgArray buffer(std::make_shared<Bytes>(Bytes{7, 0}));
    EXPECT_TRUE(buffer.ReadBoolean());
    EXPECT_EQ(buffer.Postion(), 2);
}

TEST(ByteMsgArrayTest, WritingAfterMovingBackShortensTheLength) {
    ByteMsgArray buffer(16);
    buffer.WriteInt(5);
    buffer.SetPostion(0);
    buffer.WriteByte(1);
    EXPECT_EQ(buffer.Length(), 1);
}

TEST(ByteMsgArrayTest, ShortReadsFailWithTheirTagAndKeepThePosition) {
    struct Case {
        Bytes content;
        std::function<void(ByteMsgArray&)> read;
        const char* tag;
    };
    const std::vector<Case> cases = {
        {{1}, [](ByteMsgArray& b) { b.ReadBoolean(); }, "ReadBoolean"},
        {{}, [](ByteMsgArray& b) { b.ReadByte(); }, "ReadByte"},
        {{1}, [](ByteMsgArray& b) { b.ReadShort(); }, "ReadShort"},
        {{1}, [](ByteMsgArray& b) { b.ReadUShort(); }, "ReadUShort"},
        {{1, 2, 3}, [](ByteMsgArray& b) { b.ReadInt(); }, "ReadInt"},
        {{1, 2, 3}, [](ByteMsgArray& b) { b.ReadUInt(); }, "ReadUInt"},
        {{1, 2, 3}, [](ByteMsgArray& b) { b.ReadFloat(); }, "ReadFloat"},
        {{1, 2, 3, 4, 5, 6, 7}, [](ByteMsgArray& b) { b.ReadDouble(); }, "ReadDouble"},
        {{1, 2}, [](ByteMsgArray& b) { b.ReadBytes(3); }, "ReadBytes"},
        {{1, 2}, [](ByteMsgArray& b) { b.ReadBytes(-1); }, "ReadBytes"},
        {{1}, [](ByteMsgArray& b) { b.ReadBytes(); }, "ReadBytes[0]"},
        {{1, 2, 3}, [](ByteMsgArray& b) { b.ReadString(); }, "ReadString[0]"},
        {{10, 0, 0, 0, 1, 2, 3, 4, 5, 6}, [](ByteMsgArray& b) { b.ReadString(); }, "ReadString[1]"},
        {{0xFF, 0xFF, 0xFF, 0xFF}, [](ByteMsgArray& b) { b.ReadString(); }, "ReadString[1]"},
    };
    for (const Case& c : cases) {
        ByteMsgArray buffer(std::make_shared<Bytes>(c.content));
        EXPECT_EQ(ErrorOf([&] { c.read(buffer); }), ReadError(c.tag)) << c.tag;
        EXPECT_EQ(buffer.Postion(), 0) << c.tag;
    }
    // A negative count is refused from any position, not only from the start.
    ByteMsgArray later(std::make_shared<Bytes>(Bytes{1, 2, 3}));
    later.SetPostion(2);
    EXPECT_EQ(ErrorOf([&] { later.ReadBytes(-1); }), ReadError("ReadBytes"));
    EXPECT_EQ(later.Postion(), 2);
}

TEST(ByteMsgArrayTest, NestedBlockCountIsCheckedAgainstTheMaximumAndTheStorage) {
    // A count over the 2048 maximum fails with its tag; the position stays after it.
    ByteMsgArray tooLong(std::make_shared<Bytes>(Bytes{0x01, 0x08, 0}));
    EXPECT_EQ(ErrorOf([&] { tooLong.ReadBytes(); }), ReadError("ReadBytes[1]"));
    EXPECT_EQ(tooLong.Postion(), 2);
    // Within the maximum but past the storage: a range error, never a read past it.
    ByteMsgArray pastStorage(std::make_shared<Bytes>(Bytes{9, 0, 1, 2}));
    EXPECT_THROW(pastStorage.ReadBytes(), std::out_of_range);
}

TEST(ByteMsgArrayTest, MalformedUtf8ReadsAsReplacementCharacters) {
    ByteMsgArray buffer(std::make_shared<Bytes>(Bytes{2, 0, 0, 0, 'a', 0xFF}));
    EXPECT_EQ(buffer.ReadString(), "a\xEF\xBF\xBD");
}

TEST(ByteMsgArrayTest, AWriteThatDoesNotFitChangesNothing) {
    ByteMsgArray buffer(4);
    buffer.WriteInt(1);
    EXPECT_THROW(buffer.WriteByte(1), std::out_of_range);
    EXPECT_THROW(buffer.WriteString(""), std::out_of_range);
    EXPECT_EQ(buffer.Postion(), 4);
    EXPECT_EQ(buffer.Length(), 4);

    ByteMsgArray blocks(4);
    EXPECT_THROW(blocks.WriteBytes(Bytes{1, 2, 3}, 3, true), std::out_of_range);
    EXPECT_EQ(blocks.Postion(), 0);
    EXPECT_EQ(blocks.Length(), 0);
    EXPECT_THROW(blocks.WriteBytes(Bytes{1}, 2, false), std::out_of_range);  // source too short

    ByteMsgArray outside(4);
    outside.SetPostion(9);
    EXPECT_THROW(outside.WriteByte(1), std::out_of_range);
    outside.SetPostion(-1);
    EXPECT_THROW(outside.WriteByte(1), std::out_of_range);
    EXPECT_THROW(outside.ReadByte(), std::out_of_range);
}

// Writes into a buffer's own storage skip the full checks; a copy, a move or TakeBuff must
// leave each buffer writing into its own storage only, within its own capacity.
TEST(ByteMsgArrayTest, ACopiedMovedOrTakenBufferWritesOnlyItsOwnStorage) {
    ByteMsgArray original(8);
    original.WriteInt(1);
    ByteMsgArray copy(original);
    copy.WriteInt(2);
    EXPECT_EQ(Written(original), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Written(copy), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));

    ByteMsgArray moved(std::move(original));
    original.SetPostion(0);  // NOLINT(bugprone-use-after-move): what a moved-from buffer does
    original.WriteInt(3);
    moved.WriteInt(4);
    EXPECT_EQ(Written(moved), (Bytes{1, 0, 0, 0, 4, 0, 0, 0}));
    EXPECT_EQ(Written(original), (Bytes{3, 0, 0, 0}));

    ByteMsgArray assigned(4);
    assigned = std::move(copy);
    copy.SetPostion(0);  // NOLINT(bugprone-use-after-move)
    copy.WriteByte(9);
    EXPECT_EQ(Written(assigned), (Bytes{1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_THROW(assigned.WriteByte(1), std::out_of_range);

    ByteMsgArray taken(8);
    taken.WriteInt(5);
    EXPECT_EQ(taken.TakeBuff().size(), 8u);
    EXPECT_THROW(taken.WriteByte(1), std::out_of_range);
    EXPECT_THROW(taken.WriteString("x"), std::out_of_range);
    EXPECT_THROW(taken.WriteBytes(Bytes{1}, 1, false), std::out_of_range);
}

TEST(ByteMsgArrayTest, AnAdoptedArrayIsSharedAndLimitedTo2048Bytes) {
    auto storage = std::make_shared<Bytes>(3000);
    ByteMsgArray buffer(storage);
    EXPECT_EQ(buffer.Length(), 3000);
    buffer.WriteInt(0x01020304);
    EXPECT_EQ((*storage)[0], 4);  // writes reach the caller's array
    (*storage)[0] = 9;
    buffer.SetPostion(0);
    EXPECT_EQ(buffer.ReadByte(), 9);  // and the caller's changes are read

    buffer.SetPostion(2047);
    buffer.WriteByte(1);
    EXPECT_EQ(ErrorOf([&] { buffer.WriteByte(2); }), ByteMsgArray::kOverLimit);
    EXPECT_EQ((*storage)[2048], 2);  // the byte is stored before the limit test
    EXPECT_EQ(buffer.Postion(), 2049);
    EXPECT_EQ(buffer.Length(), 2049);
}

TEST(ByteMsgArrayTest, InitBytesArrayCopiesUpToTheMaximum) {
    ByteMsgArray buffer(4);
    buffer.InitBytesArray(Bytes{1, 2, 3, 4, 5}, 3);
    EXPECT_EQ(buffer.Length(), 3);
    EXPECT_EQ(buffer.Postion(), 0);
    EXPECT_EQ(buffer.ReadByte(), 1);
    EXPECT_EQ(ErrorOf([&] { buffer.InitBytesArray(Bytes(5), 5); }), ByteMsgArray::kOverLimit);
    EXPECT_EQ(buffer.Length(), 3);
    EXPECT_THROW(buffer.InitBytesArray(Bytes(2), 3), std::out_of_range);
}

TEST(ByteMsgArrayTest, CreateFromSocketBuffLoadsOneLengthPrefixedMessage) {
    ByteMsgArray buffer(16);
    EXPECT_FALSE(buffer.CreateFromSocketBuff(Bytes{0, 0, 1}, 3));
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_FALSE(buffer.CreateFromSocketBuff(Bytes{17, 0}, 2));  // over the maximum
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_TRUE(buffer.CreateFromSocketBuff(Bytes{5, 0, 1, 2, 3, 99}, 0));
    EXPECT_EQ(buffer.Length(), 5);
    EXPECT_EQ(buffer.ReadUShort(), 5);
    // A zero prefix sets the length it announces, 0, before refusing.
    EXPECT_FALSE(buffer.CreateFromSocketBuff(Bytes{0, 0, 1}, 3));
    EXPECT_EQ(buffer.Length(), 0);
    EXPECT_THROW(buffer.ReadByte(), std::out_of_range);
    EXPECT_THROW(buffer.CreateFromSocketBuff(Bytes{5}, 1), std::out_of_range);
    EXPECT_THROW(buffer.CreateFromSocketBuff(Bytes{5, 0, 1}, 3), std::out_of_range);
}

TEST(ByteMsgArrayTest, CopyFromByteArrayCopiesTheLogicalLength) {
    ByteMsgArray buffer(16);
    buffer.WriteShort(0x0201);
    Bytes target(4, 0xEE);
    int size = 0;
    EXPECT_TRUE(buffer.CopyFromByteArray(target, size));
    EXPECT_EQ(size, 2);
    EXPECT_EQ(target, (Bytes{1, 2, 0xEE, 0xEE}));
    Bytes small(1);
    EXPECT_THROW(buffer.CopyFromByteArray(small, size), std::out_of_range);
}

TEST(ByteMsgArrayTest, WriteBytesFromAnotherBufferTakesItsLength) {
    ByteMsgArray source(8);
    source.WriteByte(5);
    source.WriteByte(6);
    ByteMsgArray target(8);
    target.WriteBytes(source, true);
    EXPECT_EQ(Written(target), (Bytes{2, 0, 5, 6}));
}

TEST(ByteMsgArrayTest, ABufferCanWriteItsOwnBytesIntoItself) {
    ByteMsgArray buffer(8);
    buffer.WriteBytes(Bytes{1, 2, 3}, 3, false);
    buffer.SetPostion(2);
    buffer.WriteBytes(buffer, false);  // source and target overlap
    EXPECT_EQ(Written(buffer), (Bytes{1, 2, 1, 2, 3}));
}

}  // namespace
}  // namespace Tessel::testing
