#pragma once
// A prefab: a described scene-object tree with components and their properties,
// instantiated as a new tree. Components are made through the ComponentRegistry by
// type name; their properties are handed to the applier registered for that type
// (PropertyAppliers) before the tree becomes active, so Awake already sees them.

#include <functional>
#include <string>
#include <string_view>

#include "platform/assets/Asset.h"
#include "platform/assets/SceneDescription.h"

namespace engine {

class Component;
class Node;
class SceneObject;

class Prefab final : public Asset {
  public:
    static const AssetType& StaticType();
    const AssetType& type() const override { return StaticType(); }

    Prefab(std::string name, NodeDescription root)
        : Asset(std::move(name)), root_(std::move(root)) {}

    // A new tree under `parent` (nullptr: at the scene root) with the prefab's local transform.
    SceneObject* Instantiate(Node* parent = nullptr) const;
    const NodeDescription& description() const { return root_; }

  private:
    NodeDescription root_;
};

// Builds the described tree under `parent`. Unknown component types and properties
// are logged as warnings and skipped.
SceneObject* InstantiateDescription(const NodeDescription& description, Node* parent);

class PropertyAppliers {
  public:
    // Sets one property; returns false when the key is unknown or the value unusable.
    using Applier = std::function<bool(Component&, std::string_view key, std::string_view value)>;

    static void Register(std::string typeName, Applier applier);
    // Applies every property; warns about the ones nobody took.
    static void Apply(Component& component, std::string_view typeName,
                      const PropertyMap& properties);
    // Applies one property; false when the type has no applier or it refused the key or value.
    static bool ApplyOne(Component& component, std::string_view typeName, std::string_view key,
                         std::string_view value);
};

// Property value helpers for appliers: false when the text is not of the type.
bool ParseFloatProperty(std::string_view text, float& value);
bool ParseIntProperty(std::string_view text, int& value);
bool ParseBoolProperty(std::string_view text, bool& value);

}  // namespace engine
