// Arbitrary bytes given to the schema loader behind pb.load: it must refuse them or take
// them, a set it took once it takes again without change, and every message type of a
// set it took parses and writes the same bytes as a message without failing.
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/script/PbSchema.h"

// The library logs every descriptor it refuses; at fuzzing speed that is gigabytes of
// lines that hide the fuzzer's own output. Refusals are seen through Load's result.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    google::protobuf::SetLogHandler(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    script::PbSchema schema;
    if (!schema.Load(bytes).empty())
        return 0;
    if (!schema.Load(bytes).empty())
        std::abort();
    google::protobuf::FileDescriptorSet set;
    set.ParseFromArray(data, static_cast<int>(size));
    for (const auto& file : set.file()) {
        for (const auto& type : file.message_type()) {
            const std::string name =
                file.package().empty() ? type.name() : file.package() + "." + type.name();
            const google::protobuf::Descriptor* descriptor = schema.FindMessage(name);
            if (!descriptor)
                std::abort();
            const auto message = schema.NewMessage(descriptor);
            if (message->ParsePartialFromArray(data, static_cast<int>(size)))
                message->SerializePartialAsString();
        }
    }
    return 0;
}
