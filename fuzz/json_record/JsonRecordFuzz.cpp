// Feeds arbitrary text to the typed JSON record reader: it must fail cleanly or give a
// record that writes and reads back to the same JSON.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/JsonHelper.h"
#include "platform/engine/Log.h"

namespace {

struct Cell {
    int x = 0;
    int y = 0;
    std::string kind;
};
TESSEL_JSON_RECORD(Cell, x, y, kind)

struct Board {
    std::string name;
    int64_t seed = 0;
    double scale = 1;
    bool locked = false;
    std::vector<Cell> cells;
    std::vector<std::string> tags;
    std::map<std::string, int> counts;
    Cell origin;
};
TESSEL_JSON_RECORD(Board, name, seed, scale, locked, cells, tags, counts, origin)

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::Log::SetStderrEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<Board> board = Tessel::JsonHelper::ToObject<Board>(text);
    if (!board)
        return 0;
    const std::string written = Tessel::JsonHelper::ToJson(*board);
    std::optional<Board> again = Tessel::JsonHelper::ToObject<Board>(written);
    if (!again || Tessel::JsonHelper::ToJson(*again) != written)
        std::abort();
    return 0;
}
