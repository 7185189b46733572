// Feeds arbitrary bytes to the resource configuration reader: gunzip, UTF-8 decoding
// and the typed JSON mapping onto ResVersion. Any input must end in a configuration or
// a logged failure, never a crash or a read past the input. The first byte chooses
// whether the rest is read as a gzip stream (as resconfig.jz is) or as plain text, so
// the JSON mapping is reached without the fuzzer having to forge gzip checksums. The first byte
// chooses whether the rest is read as a gzip stream (as resconfig.jz is) or as plain text, so the
// JSON mapping is reached without the fuzzer having to forge gzip checksums.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "assets/ResVersion.h"
#include "core/JsonHelper.h"
#include "platform/engine/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool compressed = (data[0] & 1) != 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    std::optional<Tessel::ResVersion> config =
        Tessel::JsonHelper::ToObject<Tessel::ResVersion>(bytes, compressed);
    if (!config)
        return 0;
    // Touch every field the loaders read.
    size_t total = 0;
    for (const auto& [name, info] : config->bundles) {
        total += name.size() + info.abName.size() + info.hash.size() + (info.isPackage ? 1 : 0);
        for (const std::string& dependency : info.dependencies)
            total += dependency.size();
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
