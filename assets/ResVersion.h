#pragma once
// The whole resource configuration: a version number and the bundles by lookup name.

#include <map>
#include <string>

#include "assets/ResInfo.h"
#include "core/JsonHelper.h"

namespace Tessel {

struct ResVersion {
    // Carried in the configuration; not interpreted.
    int version = 0;
    std::map<std::string, ResInfo> bundles;
};

TESSEL_JSON_RECORD(ResVersion, version, bundles)

}  // namespace Tessel
