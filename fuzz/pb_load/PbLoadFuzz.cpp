// Arbitrary bytes given to the schema loader behind pb.load: it must refuse them or
// take them, and a set it took once it takes again without change.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/script/PbSchema.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    script::PbSchema schema;
    if (schema.Load(bytes).empty() && !schema.Load(bytes).empty())
        std::abort();
    return 0;
}
