#pragma once
// What makes a set of persistent files bootable: a script package that deciphers with
// the build's key and holds the entry script, and a configuration that reads and whose
// persistent bundles are present.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "assets/ResVersion.h"
#include "scripts/LuaScript.h"

namespace Tessel::update {

// Deciphers and reads the package; throws UpdateError saying why it cannot boot (a
// patch has no entry script of its own unless it changed it, and is refused as well).
LuaScript CheckPackage(std::span<const std::uint8_t> bytes, const LuaScript::Bytes& key);
// Reads a gzip JSON configuration; throws UpdateError when it cannot be read.
ResVersion CheckConfig(std::span<const std::uint8_t> bytes);
// Throws UpdateError naming the first persistent bundle (isPackage false) that is not a
// file below `persistentRoot`, or whose name leaves it.
void CheckPersistentBundles(const ResVersion& config, const std::filesystem::path& persistentRoot);

}  // namespace Tessel::update
