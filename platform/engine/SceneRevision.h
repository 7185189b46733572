#pragma once
// A count of the changes that move, show, hide, add or remove anything in the scene: node
// placements and hierarchy, active flags, components added, enabled, disabled or
// destroyed, and the layout fields of UI elements. A cache built from the scene (the UI
// hit list) stays valid while the count stays the same. Main thread only.

#include <cstdint>

namespace engine {

class SceneRevision {
  public:
    static std::uint64_t current() { return value_; }
    static void Bump() { ++value_; }

  private:
    static inline std::uint64_t value_ = 0;
};

}  // namespace engine
