#include "sceneutil/ContainerEntries.h"

#include <utility>

#include <nlohmann/json.hpp>

namespace Tessel {

bool ParseContainerEntries(std::string_view json, std::vector<ContainerEntry>& entries,
                           std::string& error) {
    const auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array()) {
        error = "objectArray must be a JSON array";
        return false;
    }
    std::vector<ContainerEntry> read;
    for (const auto& item : parsed) {
        if (!item.is_object() || !item.contains("name") || !item["name"].is_string()) {
            error = "each objectArray entry needs a string \"name\"";
            return false;
        }
        ContainerEntry entry{item["name"].get<std::string>(), {}, {}};
        for (auto [member, target] :
             {std::pair{"sceneObject", &entry.sceneObjectPath}, std::pair{"obj", &entry.objPath}}) {
            if (!item.contains(member))
                continue;
            if (!item[member].is_string()) {
                error = "objectArray entry \"" + entry.name + "\": \"" + member +
                        "\" must be a path string";
                return false;
            }
            *target = item[member].get<std::string>();
        }
        read.push_back(std::move(entry));
    }
    entries = std::move(read);
    return true;
}

}  // namespace Tessel
