// Feeds arbitrary text to the input timeline reader: it must refuse it with a message or
// give actions that keep the reader's promises.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ui/InputTimeline.h"

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool Finite(engine::Vector2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = engine::ui::ParseInputTimeline(text);
    if (!parsed.actions) {
        Check(!parsed.error.empty());
        return 0;
    }
    long last = 0;
    for (const auto& action : *parsed.actions) {
        Check(action.frame >= 1 && action.frame >= last);
        last = action.frame;
        Check(!action.target.empty());
        Check(action.steps >= 1 && action.steps <= 10000);
        Check(Finite(action.from) && Finite(action.to) && Finite(action.amount));
        Check(!engine::ui::NameOf(action.kind).empty());
    }
    return 0;
}
