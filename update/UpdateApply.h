#pragma once
// Turns a verified staging folder into a complete version folder and makes it the one
// the next start boots, by one write of the record. Nothing the current boot reads is
// touched, so a cut at any point leaves the previous version bootable.

#include <cstdint>
#include <optional>
#include <vector>

#include "scripts/LuaScript.h"
#include "update/UpdateStore.h"

namespace Tessel::update {

struct ApplyInputs {
    // The version running now; the update must be made for it.
    int runningVersion = 0;
    // The running script package (to merge a patch into).
    std::vector<std::uint8_t> runningPackage;
    // Whether the running version's files lie in the persistent locations (their
    // configuration and bundles carry over when the update does not replace them).
    bool runningPersistent = false;
    LuaScript::Bytes key;
    std::vector<std::uint8_t> publicKey;
};

// Returns the version committed; throws UpdateError saying why the update is refused.
int ApplyStaged(const UpdateStore& store, const ApplyInputs& inputs);

}  // namespace Tessel::update
