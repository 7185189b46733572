#pragma once
// The entries of an object container as a prefab or scene authors them: the text of the
// property "objectArray", a JSON array of {"name", "sceneObject", "obj"} objects whose
// values are strings; the two references are slash paths of objects below the
// container's node ("." is the container's own object; absent: none). Plain data.

#include <string>
#include <string_view>
#include <vector>

namespace Tessel {

struct ContainerEntry {
    std::string name;
    std::string sceneObjectPath;
    std::string objPath;
};

// False (and `error` set, `entries` untouched) when the text is not of that form.
bool ParseContainerEntries(std::string_view json, std::vector<ContainerEntry>& entries,
                           std::string& error);

}  // namespace Tessel
