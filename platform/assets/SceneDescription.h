#pragma once
// The JSON description of scene-object trees used by prefabs and scene assets
// (layout in docs/formats.md, "Bundle file"). Plain data; Prefab and SceneAsset
// turn it into scene objects.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace engine {

using PropertyMap = std::map<std::string, std::string, std::less<>>;

struct ComponentDescription {
    std::string type;  // a registered component type name
    PropertyMap properties;
};

struct NodeDescription {
    std::string name = "SceneObject";
    bool active = true;
    int layer = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> eulerAngles{0, 0, 0};
    std::array<float, 3> scale{1, 1, 1};
    std::vector<ComponentDescription> components;
    std::vector<NodeDescription> children;
};

struct SceneDescription {
    std::vector<NodeDescription> roots;
};

// Trees deeper than this are refused.
inline constexpr int kMaxNodeDepth = 64;

struct NodeParseResult {
    std::optional<NodeDescription> node;
    std::string error;
};
struct SceneParseResult {
    std::optional<SceneDescription> scene;
    std::string error;
};

struct SpriteDescription {
    std::string texture;  // name of a Texture2D entry of the same bundle
    std::array<float, 4> rect{0, 0, 0,
                              0};  // x, y, width, height in pixels; zero size: whole texture
    std::array<float, 2> pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100.f;
};
struct SpriteParseResult {
    std::optional<SpriteDescription> sprite;
    std::string error;
};

// A sprite payload: {"texture": ..., "rect": [x, y, w, h], "pivot": [x, y], "pixelsPerUnit": n}.
SpriteParseResult ParseSpriteDescription(std::span<const std::uint8_t> json);
// A prefab payload: one node object.
NodeParseResult ParsePrefabDescription(std::span<const std::uint8_t> json);
// A scene payload: {"objects": [node, ...]}.
SceneParseResult ParseSceneDescription(std::span<const std::uint8_t> json);

}  // namespace engine
