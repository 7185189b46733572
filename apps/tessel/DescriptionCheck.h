#pragma once
// What tessel bundle build checks in sprite, prefab and scene descriptions beyond what
// their decoders need: every member is one the engine reads (a misspelt "pivto" would
// be ignored), every component type is registered and every property is one its type
// takes. Faults name the member by its path and the line of the JSON text it is on.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessel_tool {

struct DescriptionFault {
    std::string pointer;  // below the description: "/children/0/pivto"
    std::string path;     // the same as a member path: ".children[0].pivto"
    std::string what;     // "unknown member (did you mean "pivot"?)"
};

// The first fault of a description of this asset type ("Sprite", "Prefab",
// "SceneAsset"; other types have none).
std::optional<DescriptionFault> FindDescriptionFault(std::string_view type,
                                                     const nlohmann::json& description);

}  // namespace tessel_tool
