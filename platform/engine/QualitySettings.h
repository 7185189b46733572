#pragma once
// Global rendering quality settings.

#include <climits>

namespace engine {

class QualitySettings {
  public:
    // The highest shader level of detail any material may use.
    static int globalMaximumLOD() { return globalMaximumLOD_; }
    static void SetGlobalMaximumLOD(int lod) { globalMaximumLOD_ = lod; }

  private:
    static inline int globalMaximumLOD_ = INT_MAX;
};

}  // namespace engine
