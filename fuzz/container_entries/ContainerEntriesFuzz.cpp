// Feeds arbitrary text to the reader of object-container entries authored in prefabs and
// scenes. Any input must end in entries or an error, never a crash or a read past the
// input; a refused input leaves the entries as they were.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sceneutil/ContainerEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<Tessel::ContainerEntry> entries{{"kept", "", ""}};
    std::string error;
    if (!Tessel::ParseContainerEntries(text, entries, error)) {
        if (error.empty() || entries.size() != 1 || entries[0].name != "kept")
            std::abort();
    }
    return 0;
}
