#include "platform/engine/Time.h"

#include <chrono>

#include "platform/replay/Hooks.h"

namespace engine {
namespace {
const auto processStart = std::chrono::steady_clock::now();
}

float Time::realtimeSinceStartup() {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - processStart;
    // A replay gives the scripts what the recorded run read.
    return static_cast<float>(
        replay::JournaledClock(replay::ClockEvent::Which::Realtime, elapsed.count()));
}

}  // namespace engine
