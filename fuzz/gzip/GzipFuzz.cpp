// Feeds arbitrary bytes to the gzip reader: it must either throw GzipError or return
// content that compresses and expands back to itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bytes/ByteErrors.h"
#include "bytes/ZipLibUtils.h"
#include "platform/engine/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<std::vector<uint8_t>> content;
    try {
        content = Tessel::ZipLibUtils::Uncompress(data, size);
    } catch (const Tessel::GzipError&) {
        return 0;
    }
    if (!content || content->empty())
        return 0;
    auto again = Tessel::ZipLibUtils::Uncompress(*Tessel::ZipLibUtils::Compress(*content));
    if (again != content)
        std::abort();
    return 0;
}
