// Feeds arbitrary text to the member line finder of tessel bundle build. Any input must
// end in a map or an empty one, never a crash or a read past the input, and every line
// it gives lies within the text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "apps/tessel/JsonLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    for (const auto& [pointer, line] : tessel_tool::JsonLines(text))
        if (line < 1 || line > lines || (!pointer.empty() && pointer[0] != '/'))
            std::abort();
    return 0;
}
