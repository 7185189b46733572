#include "apps/tessel/DescriptionCheck.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "apps/tessel/JsonLines.h"

#include "platform/assets/Prefab.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/NearestNames.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace tessel_tool {
namespace {

using Json = nlohmann::json;

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

struct Walk {
    std::optional<DescriptionFault> fault;

    void Fail(const std::string& pointer, const std::string& path, const std::string& what) {
        if (!fault)
            fault = DescriptionFault{pointer, path, what};
    }

    // Refuses members of `object` outside `known`.
    void Members(const Json& object, const std::vector<std::string>& known,
                 const std::string& pointer, const std::string& path) {
        if (!object.is_object())
            return;
        for (const auto& [member, value] : object.items())
            if (std::find(known.begin(), known.end(), member) == known.end())
                Fail(pointer + "/" + JsonPointerToken(member), path + "." + member,
                     "unknown member" + engine::DidYouMean(member, known));
    }

    void Component(const Json& component, const std::string& pointer, const std::string& path) {
        Members(component, Names({"type", "properties"}), pointer, path);
        if (!component.is_object() || !component.value("type", Json()).is_string())
            return;
        const std::string type = component["type"];
        if (!engine::ComponentRegistry::Contains(type)) {
            Fail(pointer + "/type", path + ".type",
                 "unknown component type \"" + type + "\"" +
                     engine::DidYouMean(type, engine::ComponentRegistry::Names()));
            return;
        }
        const Json properties = component.value("properties", Json::object());
        if (!properties.is_object() || properties.empty())
            return;
        // Each property is tried on a component of the type, on an inactive object that
        // is gone before the build goes on.
        engine::SceneObject* object = engine::SceneObject::Create("DescriptionCheck");
        object->SetActive(false);
        engine::Component* probe = object->AddComponent(type);
        for (const auto& [key, value] : properties.items()) {
            const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
            if (probe == nullptr || !engine::PropertyAppliers::ApplyOne(*probe, type, key, text))
                Fail(pointer + "/properties/" + JsonPointerToken(key), path + ".properties." + key,
                     "not a property " + type + " takes, or a value it cannot use");
        }
        engine::Engine::DestroyImmediate(object);
    }

    void Node(const Json& node, const std::string& pointer, const std::string& path) {
        Members(node,
                Names({"name", "active", "layer", "position", "rotation", "scale", "components",
                       "children"}),
                pointer, path);
        if (!node.is_object())
            return;
        const Json components = node.value("components", Json::array());
        for (std::size_t i = 0; components.is_array() && i < components.size(); ++i)
            Component(components[i], pointer + "/components/" + std::to_string(i),
                      path + ".components[" + std::to_string(i) + "]");
        const Json children = node.value("children", Json::array());
        for (std::size_t i = 0; children.is_array() && i < children.size(); ++i)
            Node(children[i], pointer + "/children/" + std::to_string(i),
                 path + ".children[" + std::to_string(i) + "]");
    }
};

}  // namespace

std::optional<DescriptionFault> FindDescriptionFault(std::string_view type,
                                                     const Json& description) {
    RegisterEngineComponents();
    Walk walk;
    if (type == "Sprite") {
        walk.Members(description, Names({"texture", "rect", "pivot", "pixelsPerUnit"}), "", "");
    } else if (type == "Prefab") {
        walk.Node(description, "", "");
    } else if (type == "SceneAsset") {
        walk.Members(description, Names({"objects"}), "", "");
        const Json objects =
            description.is_object() ? description.value("objects", Json::array()) : Json();
        for (std::size_t i = 0; objects.is_array() && i < objects.size(); ++i)
            walk.Node(objects[i], "/objects/" + std::to_string(i),
                      ".objects[" + std::to_string(i) + "]");
    }
    return walk.fault;
}

}  // namespace tessel_tool
