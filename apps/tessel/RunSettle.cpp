#include "apps/tessel/RunSettle.h"

#include <chrono>

#include "apps/tessel/ToolSupport.h"
#include "platform/engine/Settle.h"

namespace tessel_tool {

void AddSettleOptions(CLI::App* command, SettleOptions& options) {
    command
        ->add_option("--settle", options.quietMs,
                     "With --fast: milliseconds of wall time a socket peer that was sent bytes "
                     "has to answer before the frame goes on")
        ->capture_default_str()
        ->check(WholeNumber());
    command
        ->add_option("--settle-bound", options.boundSeconds,
                     "With --fast: the longest a frame waits for outside work to settle, in "
                     "seconds; then it goes on with a warning naming what is still busy "
                     "(0: no waiting at all)")
        ->capture_default_str()
        ->check(Number())
        ->check(CLI::Range(0.0, 3600.0));
}

bool RunSettle::Settling() const {
    return fast_ && options_.boundSeconds > 0;
}

void RunSettle::Start() const {
    if (!Settling())
        return;
    const auto bound = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::duration<double>(options_.boundSeconds));
    engine::Settle::Enable(std::chrono::milliseconds(options_.quietMs), bound, bound);
}

void RunSettle::BeforeFrame() const {
    if (Settling())
        engine::Settle::Advance();
}

void RunSettle::End() const {
    if (Settling())
        engine::Settle::Disable();
}

}  // namespace tessel_tool
