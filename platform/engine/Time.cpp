#include "platform/engine/Time.h"

#include <chrono>

namespace engine {
namespace {
const auto processStart = std::chrono::steady_clock::now();
}

float Time::realtimeSinceStartup() {
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<float>(elapsed.count());
}

}  // namespace engine
