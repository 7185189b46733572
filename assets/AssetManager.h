#pragma once
// Script-visible holder of the packaged internal configuration, which this build has none of.

#include "assets/InternalResConfig.h"

namespace Tessel {

class AssetManager {
  public:
    // Always null: there is no internal configuration inside the package.
    static InternalResConfig* PackageInternalResConfig() { return nullptr; }
};

}  // namespace Tessel
