#include "platform/assets/Prefab.h"

#include <charconv>
#include <map>

#include "platform/engine/Component.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace engine {
namespace {

std::map<std::string, PropertyAppliers::Applier, std::less<>>& Appliers() {
    static std::map<std::string, PropertyAppliers::Applier, std::less<>> appliers;
    return appliers;
}

Vector3 ToVector(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// Creates the object inactive so no component wakes before the whole tree is built;
// returns it with the active flags still to be set (see Activate).
SceneObject* Build(const NodeDescription& description, Node* parent) {
    SceneObject* object = SceneObject::Create(description.name, parent);
    object->SetActive(false);
    object->SetLayer(description.layer);
    Node& node = object->node();
    node.SetLocalPosition(ToVector(description.position));
    node.SetLocalEulerAngles(ToVector(description.eulerAngles));
    node.SetLocalScale(ToVector(description.scale));
    for (const auto& component : description.components) {
        Component* added = object->AddComponent(component.type);
        if (!added)
            continue;  // AddComponent has warned about the unknown type
        PropertyAppliers::Apply(*added, component.type, component.properties);
    }
    for (const auto& child : description.children)
        Build(child, &node);
    return object;
}

// Children first, so the root's activation wakes the whole tree in one pass.
void Activate(SceneObject& object, const NodeDescription& description) {
    const auto& children = object.node().children();
    for (std::size_t i = 0; i < description.children.size() && i < children.size(); ++i)
        Activate(children[i]->sceneObject(), description.children[i]);
    object.SetActive(description.active);
}

template <class T>
bool ParseNumber(std::string_view text, T& value) {
    T parsed{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

}  // namespace

const AssetType& Prefab::StaticType() {
    static const AssetType type{"Prefab", &AssetType::Any()};
    return type;
}

SceneObject* Prefab::Instantiate(Node* parent) const {
    return InstantiateDescription(root_, parent);
}

SceneObject* InstantiateDescription(const NodeDescription& description, Node* parent) {
    SceneObject* root = Build(description, parent);
    Activate(*root, description);
    return root;
}

void PropertyAppliers::Register(std::string typeName, Applier applier) {
    Appliers()[std::move(typeName)] = std::move(applier);
}

void PropertyAppliers::Apply(Component& component, std::string_view typeName,
                             const PropertyMap& properties) {
    for (const auto& [key, value] : properties) {
        if (!ApplyOne(component, typeName, key, value))
            Log::Warning("prefab: property '" + key + "' = '" + value + "' not applied to " +
                         std::string(typeName));
    }
}

bool PropertyAppliers::ApplyOne(Component& component, std::string_view typeName,
                                std::string_view key, std::string_view value) {
    const auto it = Appliers().find(typeName);
    return it != Appliers().end() && it->second(component, key, value);
}

bool ParseFloatProperty(std::string_view text, float& value) {
    return ParseNumber(text, value);
}
bool ParseIntProperty(std::string_view text, int& value) {
    return ParseNumber(text, value);
}

bool ParseBoolProperty(std::string_view text, bool& value) {
    if (text != "true" && text != "false")
        return false;
    value = text == "true";
    return true;
}

}  // namespace engine
