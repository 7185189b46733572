#pragma once
// Placeholder type of the packaged internal configuration; it has no members, and
// AssetManager::PackageInternalResConfig never yields one.

namespace Tessel {

class InternalResConfig {};

}  // namespace Tessel
