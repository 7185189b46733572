// Runs a sequence of typed reads, chosen by the input, over content taken from the
// input. A read either succeeds within the content or throws ByteStreamError without
// moving the position; the Base64 form always covers the whole content.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bytes/Base64.h"
#include "bytes/ByteErrors.h"
#include "bytes/ProtoByteArray.h"
#include "platform/engine/Log.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void RunRead(Tessel::ProtoByteArray& stream, uint8_t op, int argument) {
    switch (op % 17) {
        case 0:
            stream.ReadBoolean();
            break;
        case 1:
            stream.ReadByte();
            break;
        case 2:
            stream.ReadUnsignedByte();
            break;
        case 3:
            stream.ReadShort();
            break;
        case 4:
            stream.ReadUnsignedShort();
            break;
        case 5:
            stream.ReadInt();
            break;
        case 6:
            stream.ReadUnsignedInt();
            break;
        case 7:
            stream.ReadFloat();
            break;
        case 8:
            stream.ReadDouble();
            break;
        case 9:
            stream.ReadUTF();
            break;
        case 10:
            stream.ReadUTFBytes(argument - 128);
            break;
        case 11:
            stream.reader().ReadUInt24();
            break;
        case 12:
            stream.reader().ReadLongString();
            break;
        case 13: {
            std::vector<uint8_t> dest(static_cast<std::size_t>(argument % 64));
            int offset = argument % 7;
            int length = argument % 67;
            if (offset + length <= static_cast<int>(dest.size())) {
                const int64_t before = stream.bytesAvailable();
                int read = stream.ReadBytes(dest, offset, length);
                Check(read <= length && read <= std::max<int64_t>(before, 0));
            }
            break;
        }
        case 14:
            stream.SetPosition(argument % (static_cast<int>(stream.Length()) + 2));
            break;
        case 15: {
            std::vector<uint8_t> content = stream.ToArray();
            Check(Tessel::DecodeBase64(stream.ReadBase64ByteStr()) == content);
            break;
        }
        case 16:
            stream.uncompress();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::size_t opCount = input.ConsumeIntegralInRange<std::size_t>(0, 48);
    std::vector<uint8_t> ops = input.ConsumeBytes<uint8_t>(opCount * 2);
    Tessel::ProtoByteArray stream(input.ConsumeRemainingBytes<uint8_t>());
    for (std::size_t i = 0; i + 1 < ops.size(); i += 2) {
        const int position = stream.Position();
        const std::vector<uint8_t> content = stream.ToArray();
        try {
            RunRead(stream, ops[i], ops[i + 1]);
        } catch (const Tessel::ByteStreamError&) {
            Check(stream.Position() == position && stream.ToArray() == content);
        }
    }
    return 0;
}
