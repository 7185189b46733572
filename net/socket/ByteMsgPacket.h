#pragma once
// The packet of the socket channel: a 16-byte little-endian header (size, oid, eid,
// type, ttl, flag) and a payload. The header fields are opaque to the framework.
// One thread at a time; the static settings may be changed from any thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "net/socket/IMsgPacket.h"

namespace Tessel {

class ByteMsgPacket : public IMsgPacket {
  public:
    // Header bytes the receiver reads per frame, and its body-length formula.
    static inline std::atomic<int> RECEIVE_HEADER_SIZE{16};
    // Frame capacity and size field of Serialize.
    static inline std::atomic<int> SEND_HEADER_SIZE{16};
    // Largest payload the receiver accepts (10 MiB).
    static inline std::atomic<int> MAX_RECV_SIZE{10485760};
    // The payload used when no send data is set.
    static const Bytes Buff0;

    // A fresh packet, all fields zero; there is no pool.
    static std::shared_ptr<IMsgPacket> GetInstance();

    std::uint32_t Size() const override { return size; }
    std::uint32_t Oid() const override { return oid; }
    void SetOid(std::uint32_t value) override { oid = value; }
    std::uint32_t Eid() const override { return eid; }
    void SetEid(std::uint32_t value) override { eid = value; }
    std::uint16_t Type() const override { return type; }
    void SetType(std::uint16_t value) override { type = value; }
    std::uint8_t Ttl() const override { return ttl; }
    void SetTtl(std::uint8_t value) override { ttl = value; }
    std::uint8_t Flag() const override { return flag; }
    void SetFlag(std::uint8_t value) override { flag = value; }
    const Bytes& Buffer() const override { return buffer; }
    void SetBuffer(Bytes value) override { buffer = std::move(value); }
    // Reads the six fields from the first 16 bytes, storing each as it is read.
    void parseHead(const Bytes& head) override;
    // Builds the frame into Buffer: header, payload, and SEND_HEADER_SIZE - 16 zero bytes.
    void Serialize() override;
    void SetSendData(Bytes data) override { sendData = std::move(data); }
    const Bytes& SendData() const { return sendData; }
    std::size_t SendFrameSize() const override;

  private:
    Bytes sendData;
    Bytes buffer;
    std::uint32_t size = 0;
    std::uint32_t oid = 0;
    std::uint32_t eid = 0;
    std::uint16_t type = 0;
    std::uint8_t ttl = 0;
    std::uint8_t flag = 0;
};

}  // namespace Tessel
