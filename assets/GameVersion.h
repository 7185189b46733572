#pragma once
// Version numbers of the resources and scripts; a record for scripts, read by nothing here.

#include <string>

#include "core/JsonHelper.h"

namespace Tessel {

struct GameVersion {
    int resVersion = 0;
    int scrVersion = 0;
    std::string scrHash;
};

TESSEL_JSON_RECORD(GameVersion, resVersion, scrVersion, scrHash)

}  // namespace Tessel
