#include "platform/assets/Instantiate.h"

#include "platform/assets/Prefab.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"

namespace engine {

NodeDescription Describe(const SceneObject& source) {
    NodeDescription description;
    description.name = source.name();
    description.active = source.activeSelf();
    description.layer = source.layer();
    const Node& node = source.node();
    const Vector3 position = node.localPosition();
    const Vector3 euler = node.localEulerAngles();
    const Vector3 scale = node.localScale();
    description.position = {position.x, position.y, position.z};
    description.eulerAngles = {euler.x, euler.y, euler.z};
    description.scale = {scale.x, scale.y, scale.z};
    for (const auto& component : source.components()) {
        const std::string_view type = ComponentRegistry::NameOf(*component);
        if (!type.empty() && IsAlive(component.get()))
            description.components.push_back({std::string(type), {}});
    }
    for (const Node* child : node.children())
        description.children.push_back(Describe(child->sceneObject()));
    return description;
}

// Describing the whole tree first makes a copy placed inside its own original safe.
SceneObject* Instantiate(const Object& original, Node* parent) {
    if (const auto* prefab = dynamic_cast<const Prefab*>(&original))
        return prefab->Instantiate(parent);
    if (const auto* object = dynamic_cast<const SceneObject*>(&original))
        return InstantiateDescription(Describe(*object), parent);
    if (const auto* component = dynamic_cast<const Component*>(&original))
        return InstantiateDescription(Describe(component->sceneObject()), parent);
    return nullptr;
}

}  // namespace engine
