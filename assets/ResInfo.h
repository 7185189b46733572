#pragma once
// One bundle of the resource configuration: which file holds it, under which root, and
// which bundles must be loaded before it.

#include <string>
#include <vector>

#include "core/JsonHelper.h"

namespace Tessel {

struct ResInfo {
    // File name of the bundle relative to a "/gameres" root.
    std::string abName;
    // Carried in the configuration; not interpreted.
    std::string hash;
    // True: the file lies under the packaged root; false: under the persistent root.
    bool isPackage = false;
    // Lookup names of the bundles to load first, in load order.
    std::vector<std::string> dependencies;
};

TESSEL_JSON_RECORD(ResInfo, abName, hash, isPackage, dependencies)

}  // namespace Tessel
