/*
 * Checks how a packet turns its fields and payload into bytes and back. Serialize writes a 16-byte
 * header followed by the payload, sized with the process-wide SEND_HEADER_SIZE, and parseHead
 * reads such a header into the fields in the same order. The size field leaves out its own four
 * bytes, so it is 4 less than the buffer length. Because the header size is shared by all packets,
 * tests that change it must put it back.
 */
#include "net/socket/ByteMsgPacket.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "net/socket/ByteMsgArray.h"

namespace Tessel::testing {
namespace {

using Bytes = IMsgPacket::Bytes;

// Little-endian size, oid and eid of four bytes each, a 2-byte type, then ttl and flag of one byte
// each: 16 bytes, with the size 0x0C = 16 - 4.
const Bytes kHeader12345 = {0x0C, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 4, 5};

// Restores the process-wide header size after a test changes it.
struct SendHeaderSize {
    explicit SendHeaderSize(int size) { ByteMsgPacket::SEND_HEADER_SIZE = size; }
    // Done in the destructor so that a failed ASSERT, which returns early, still restores it.
    ~SendHeaderSize() { ByteMsgPacket::SEND_HEADER_SIZE = 16; }
};

TEST(ByteMsgPacketTest, SerializeWritesTheHeaderThenThePayload) {
    ByteMsgPacket packet;
    packet.SetOid(1);
    packet.SetEid(2);
    packet.SetType(3);
    packet.SetTtl(4);
    packet.SetFlag(5);
    packet.Serialize();
    EXPECT_EQ(packet.Buffer(), kHeader12345);
    EXPECT_EQ(packet.Size(), 12u);

    Bytes payload(100);
    for (int i = 0; i < 100; ++i)
        payload[i] = static_cast<std::uint8_t>(i);
    packet.SetSendData(payload);
    packet.Serialize();  // recomputes size and buffer
    // 16 + 100 - 4 = 112, with 116 bytes in the buffer. The size follows the new payload instead
    // of keeping the earlier 12.
    EXPECT_EQ(packet.Size(), 112u);
    ASSERT_EQ(packet.Buffer().size(), 116u);
    EXPECT_EQ(packet.Buffer()[0], 112);
    EXPECT_EQ(Bytes(packet.Buffer().begin() + 16, packet.Buffer().end()), payload);
}

TEST(ByteMsgPacketTest, ALargerSendHeaderAddsZeroBytesAfterThePayload) {
    SendHeaderSize larger(20);
    ByteMsgPacket packet;
    packet.SetSendData({9});
    packet.Serialize();
    // 20 + 1 - 4 = 17. The fields still fill 16 bytes, so the payload sits at index 16 and the
    // four spare bytes come after it.
    EXPECT_EQ(packet.Size(), 17u);
    ASSERT_EQ(packet.Buffer().size(), 21u);
    EXPECT_EQ(packet.Buffer()[16], 9);
    EXPECT_EQ(Bytes(packet.Buffer().begin() + 17, packet.Buffer().end()), Bytes(4, 0));
}

TEST(ByteMsgPacketTest, ASmallerSendHeaderFailsToSerialize) {
    // Eight bytes cannot hold the 16 bytes of fields, so writing them runs out of room.
    SendHeaderSize smaller(8);
    ByteMsgPacket packet;
    EXPECT_THROW(packet.Serialize(), std::out_of_range);
}

TEST(ByteMsgPacketTest, ParseHeadRestoresTheFieldsAndFailsOnAShortHeader) {
    ByteMsgPacket packet;
    packet.parseHead(kHeader12345);
    EXPECT_EQ(packet.Size(), 12u);
    EXPECT_EQ(packet.Oid(), 1u);
    EXPECT_EQ(packet.Eid(), 2u);
    EXPECT_EQ(packet.Type(), 3u);
    EXPECT_EQ(packet.Ttl(), 4u);
    EXPECT_EQ(packet.Flag(), 5u);

    ByteMsgPacket partial;
    try {
        // Dropping the last byte leaves out just the flag, so the fields read before it keep their
        // parsed values when the exception comes.
        partial.parseHead(Bytes(kHeader12345.begin(), kHeader12345.end() - 1));
        FAIL() << "a 15-byte header was accepted";
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(error.what(), std::string("ReadByte") + ByteMsgArray::kReadSuffix);
    }
    EXPECT_EQ(partial.Ttl(), 4u);  // fields before the missing one are set
    EXPECT_EQ(partial.Flag(), 0u);
}

TEST(ByteMsgPacketTest, GetInstanceGivesAFreshPacketEachTime) {
    auto first = ByteMsgPacket::GetInstance();
    auto second = ByteMsgPacket::GetInstance();
    EXPECT_NE(first, second);
    EXPECT_EQ(first->Oid(), 0u);
    EXPECT_TRUE(first->Buffer().empty());
}

}  // namespace
}  // namespace Tessel::testing
