#pragma once
// What the socket client and its workers know of a packet: the six header fields, the
// byte buffer, and how the packet serialises itself and parses a received header.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tessel {

class IMsgPacket {
  public:
    using Bytes = std::vector<std::uint8_t>;

    virtual ~IMsgPacket() = default;

    virtual std::uint32_t Size() const = 0;
    virtual std::uint32_t Oid() const = 0;
    virtual void SetOid(std::uint32_t value) = 0;
    virtual std::uint32_t Eid() const = 0;
    virtual void SetEid(std::uint32_t value) = 0;
    virtual std::uint16_t Type() const = 0;
    virtual void SetType(std::uint16_t value) = 0;
    virtual std::uint8_t Ttl() const = 0;
    virtual void SetTtl(std::uint8_t value) = 0;
    virtual std::uint8_t Flag() const = 0;
    virtual void SetFlag(std::uint8_t value) = 0;
    // Outgoing: the whole serialised frame. Received: the payload only.
    virtual const Bytes& Buffer() const = 0;
    virtual void SetBuffer(Bytes value) = 0;
    virtual void parseHead(const Bytes& head) = 0;
    virtual void Serialize() = 0;
    virtual void SetSendData(Bytes data) = 0;
    // Bytes the frame of the send data will take (what the send queue counts).
    virtual std::size_t SendFrameSize() const = 0;
};

}  // namespace Tessel
