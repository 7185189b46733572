// The socket receiver's frame reading fed an arbitrary byte stream in arbitrary chunk
// sizes, and the message buffer's readers run over arbitrary bytes.
//
// Input: byte 0 picks the mode (even: frames, read ahead when it is 2 modulo 4). Frames:
// bytes 1-8 are receive sizes (cycled; 0 means "one byte"; the first also sets the
// read-ahead buffer's size), the rest is the stream. Each frame read must either fail with an
// error, refuse an oversize frame, or give a packet whose payload is exactly what its size field
// announces, taking exactly its frame's bytes from the stream. Buffer: byte 1.. are operations
// applied to the rest as an adopted array; only the buffer's own errors may come out.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "net/socket/ByteMsgArray.h"
#include "net/socket/ByteMsgPacket.h"
#include "net/socket/FrameReader.h"
#include "platform/engine/Log.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void ReadFrames(const std::uint8_t* data, std::size_t size, bool readAhead) {
    if (size < 8)
        return;
    const std::uint8_t* chunks = data;
    const std::uint8_t* stream = data + 8;
    const std::size_t streamSize = size - 8;
    std::size_t offset = 0;
    std::size_t receives = 0;
    Tessel::FrameReader::Receive source = [&](std::uint8_t* out,
                                              std::size_t wanted) -> std::size_t {
        Check(wanted > 0);
        const std::size_t chunk = std::max<std::size_t>(1, chunks[receives++ % 8]);
        const std::size_t count = std::min({wanted, chunk, streamSize - offset});
        std::memcpy(out, stream + offset, count);
        offset += count;
        return count;
    };
    if (readAhead)
        source = Tessel::FrameReader::ReadAhead(source, chunks[0] % 64 + 1u);
    // What the reader itself asked for and got, read ahead or not.
    std::size_t consumed = 0;
    std::size_t reads = 0;
    Tessel::FrameReader reader([&](std::uint8_t* out, std::size_t wanted) {
        Check(wanted > 0);
        ++reads;
        const std::size_t count = source(out, wanted);
        Check(count <= wanted && consumed + count <= streamSize);
        Check(std::equal(out, out + count, stream + consumed));
        consumed += count;
        return count;
    });
    std::size_t readsBefore = 0;
    try {
        while (true) {
            const std::size_t before = consumed;
            readsBefore = reads;
            auto packet = reader.ReadFrame();
            if (!packet)
                return;  // oversize: nothing more may be read
            const std::int64_t announced = static_cast<std::int32_t>(packet->Size() + 4u - 16u);
            const std::size_t expected = announced > 0 ? static_cast<std::size_t>(announced) : 0;
            Check(packet->Buffer().size() == expected);
            Check(consumed - before == 16 + expected);
            Check(
                std::equal(packet->Buffer().begin(), packet->Buffer().end(), stream + before + 16));
        }
    } catch (const std::runtime_error&) {
        // The stream ended, or the header took more than one receive and six retries.
        Check(consumed == streamSize ||
              reads - readsBefore == 1 + Tessel::FrameReader::kHeaderRetries);
    }
}

void ReadBuffer(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return;
    const std::size_t opCount = std::min<std::size_t>(data[0], size - 1);
    const std::uint8_t* ops = data + 1;
    auto content = std::make_shared<Bytes>(data + 1 + opCount, data + size);
    Tessel::ByteMsgArray buffer(content);
    for (std::size_t i = 0; i < opCount; ++i) {
        try {
            switch (ops[i] % 12) {
                case 0:
                    buffer.ReadBoolean();
                    break;
                case 1:
                    buffer.ReadByte();
                    break;
                case 2:
                    buffer.ReadShort();
                    break;
                case 3:
                    buffer.ReadUInt();
                    break;
                case 4:
                    buffer.ReadDouble();
                    break;
                case 5:
                    buffer.ReadString();
                    break;
                case 6:
                    buffer.ReadBytes(ops[i] / 12);
                    break;
                case 7:
                    buffer.ReadBytes().ReadString();
                    break;
                case 8:
                    buffer.SetPostion(ops[i] / 12);
                    break;
                case 9:
                    buffer.WriteString("xy");
                    break;
                case 10:
                    buffer.WriteBytes(*content, static_cast<int>(content->size() / 2), true);
                    break;
                default:
                    buffer.WriteDouble(1.5);
                    break;
            }
        } catch (const std::out_of_range&) {
        } catch (const std::length_error&) {
        }
        Check(buffer.Length() >= 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    Tessel::ByteMsgPacket::MAX_RECV_SIZE = 1 << 16;  // keeps allocations small
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    if (data[0] % 2 == 0)
        ReadFrames(data + 1, size - 1, data[0] % 4 == 2);
    else
        ReadBuffer(data + 1, size - 1);
    return 0;
}
