#include "net/socket/ByteMsgPacket.h"

#include <algorithm>
#include <stdexcept>

#include "net/socket/ByteMsgArray.h"

namespace Tessel {

const IMsgPacket::Bytes ByteMsgPacket::Buff0;

std::shared_ptr<IMsgPacket> ByteMsgPacket::GetInstance() {
    return std::make_shared<ByteMsgPacket>();
}

void ByteMsgPacket::parseHead(const Bytes& head) {
    ByteMsgArray reader(std::make_shared<Bytes>(head));
    size = reader.ReadUInt();
    oid = reader.ReadUInt();
    eid = reader.ReadUInt();
    type = reader.ReadUShort();
    ttl = reader.ReadByte();
    flag = reader.ReadByte();
}

void ByteMsgPacket::Serialize() {
    const Bytes& payload = sendData;  // empty when absent, as Buff0
    const std::int64_t frameSize = static_cast<std::int64_t>(SEND_HEADER_SIZE.load()) +
                                   static_cast<std::int64_t>(payload.size());
    if (frameSize - 4 < 0 || frameSize > INT32_MAX)
        throw std::out_of_range("ByteMsgPacket: frame size out of range");
    size = static_cast<std::uint32_t>(frameSize - 4);
    ByteMsgArray frame(static_cast<int>(frameSize));
    frame.WriteUInt(size);
    frame.WriteUInt(oid);
    frame.WriteUInt(eid);
    frame.WriteUShort(type);
    frame.WriteByte(ttl);
    frame.WriteByte(flag);
    frame.WriteBytes(payload, static_cast<int>(payload.size()), false);
    buffer = frame.TakeBuff();
}

std::size_t ByteMsgPacket::SendFrameSize() const {
    const std::int64_t frameSize = static_cast<std::int64_t>(SEND_HEADER_SIZE.load()) +
                                   static_cast<std::int64_t>(sendData.size());
    return static_cast<std::size_t>(std::max<std::int64_t>(frameSize, 0));
}

}  // namespace Tessel
