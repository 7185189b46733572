#include "platform/assets/SceneDescription.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace engine {
namespace {

using nlohmann::json;

struct DescriptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void Require(bool condition, const std::string& message) {
    if (!condition)
        throw DescriptionError(message);
}

template <std::size_t N>
std::array<float, N> ReadVector(const json& object, const char* key,
                                std::array<float, N> fallback) {
    if (!object.contains(key))
        return fallback;
    const json& value = object[key];
    Require(value.is_array() && value.size() == N,
            std::string("'") + key + "' must hold " + std::to_string(N) + " numbers");
    std::array<float, N> result{};
    for (std::size_t i = 0; i < N; ++i) {
        Require(value[i].is_number(), std::string("'") + key + "' must hold numbers");
        result[i] = value[i].get<float>();
    }
    return result;
}

ComponentDescription ReadComponent(const json& object) {
    Require(object.is_object() && object.contains("type") && object["type"].is_string(),
            "a component needs a string 'type'");
    ComponentDescription component{object["type"].get<std::string>(), {}};
    if (object.contains("properties")) {
        const json& properties = object["properties"];
        Require(properties.is_object(), "'properties' must be an object");
        for (const auto& [key, value] : properties.items())
            component.properties[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return component;
}

NodeDescription ReadNode(const json& object, int depth) {
    Require(depth <= kMaxNodeDepth,
            "tree deeper than " + std::to_string(kMaxNodeDepth) + " levels");
    Require(object.is_object(), "a node must be an object");
    NodeDescription node;
    if (object.contains("name")) {
        Require(object["name"].is_string(), "'name' must be a string");
        node.name = object["name"].get<std::string>();
    }
    if (object.contains("active")) {
        Require(object["active"].is_boolean(), "'active' must be true or false");
        node.active = object["active"].get<bool>();
    }
    if (object.contains("layer")) {
        Require(object["layer"].is_number_integer(), "'layer' must be an integer");
        node.layer = object["layer"].get<int>();
    }
    node.position = ReadVector(object, "position", node.position);
    node.eulerAngles = ReadVector(object, "rotation", node.eulerAngles);
    node.scale = ReadVector(object, "scale", node.scale);
    for (const char* key : {"components", "children"})
        Require(!object.contains(key) || object[key].is_array(),
                std::string("'") + key + "' must be an array");
    if (object.contains("components"))
        for (const json& component : object["components"])
            node.components.push_back(ReadComponent(component));
    if (object.contains("children"))
        for (const json& child : object["children"])
            node.children.push_back(ReadNode(child, depth + 1));
    return node;
}

json Parse(std::span<const std::uint8_t> bytes) {
    // The depth guard stops the parser itself from nesting without bound.
    int depth = 0;
    json::parser_callback_t guard = [&depth](int, json::parse_event_t event, json&) {
        if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start)
            Require(++depth <= 4 * kMaxNodeDepth, "JSON nested too deeply");
        else if (event == json::parse_event_t::object_end ||
                 event == json::parse_event_t::array_end)
            --depth;
        return true;
    };
    return json::parse(bytes.begin(), bytes.end(), guard);
}

}  // namespace

SpriteParseResult ParseSpriteDescription(std::span<const std::uint8_t> bytes) {
    try {
        const json document = Parse(bytes);
        Require(
            document.is_object() && document.contains("texture") && document["texture"].is_string(),
            "a sprite needs a string 'texture'");
        SpriteDescription sprite;
        sprite.texture = document["texture"].get<std::string>();
        sprite.rect = ReadVector(document, "rect", sprite.rect);
        sprite.pivot = ReadVector(document, "pivot", sprite.pivot);
        if (document.contains("pixelsPerUnit")) {
            Require(document["pixelsPerUnit"].is_number(), "'pixelsPerUnit' must be a number");
            sprite.pixelsPerUnit = document["pixelsPerUnit"].get<float>();
        }
        return {std::move(sprite), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("sprite: ") + e.what()};
    }
}

NodeParseResult ParsePrefabDescription(std::span<const std::uint8_t> bytes) {
    try {
        return {ReadNode(Parse(bytes), 1), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("prefab: ") + e.what()};
    }
}

SceneParseResult ParseSceneDescription(std::span<const std::uint8_t> bytes) {
    try {
        const json document = Parse(bytes);
        Require(document.is_object(), "a scene must be an object");
        SceneDescription scene;
        if (document.contains("objects")) {
            Require(document["objects"].is_array(), "'objects' must be an array");
            for (const json& node : document["objects"])
                scene.roots.push_back(ReadNode(node, 1));
        }
        return {std::move(scene), {}};
    } catch (const std::exception& e) {
        return {std::nullopt, std::string("scene: ") + e.what()};
    }
}

}  // namespace engine
