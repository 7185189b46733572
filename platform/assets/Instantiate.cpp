#include "platform/assets/Instantiate.h"

#include <cstddef>
#include <typeinfo>
#include <vector>

#include "platform/assets/Prefab.h"
#include "platform/engine/Component.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/SceneObject.h"

namespace engine {

namespace {

struct CopierEntry {
    bool (*matcher)(const Component&);
    std::function<void(const Component&, Component&, const CopyMap&)> copier;
};

std::vector<CopierEntry>& Copiers() {
    static std::vector<CopierEntry> copiers;
    return copiers;
}

struct ComponentPair {
    const Component* source;
    Component* copy;
};

// Pairs the source tree with its copy (built from the source's description, so of the
// same shape): objects by position, components by type in order.
void Pair(const SceneObject& source, SceneObject& copy, CopyMap& map,
          std::vector<ComponentPair>& pairs) {
    map.Add(&source, &copy);
    std::vector<bool> taken(copy.components().size(), false);
    for (const auto& component : source.components()) {
        if (!IsAlive(component.get()) || ComponentRegistry::NameOf(*component).empty())
            continue;
        const Component& original = *component;
        const auto& copies = copy.components();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            const Component& candidate = *copies[i];
            if (taken[i] || typeid(candidate) != typeid(original))
                continue;
            taken[i] = true;
            map.Add(component.get(), copies[i].get());
            pairs.push_back({component.get(), copies[i].get()});
            break;
        }
    }
    const auto& sourceChildren = source.node().children();
    const auto& copyChildren = copy.node().children();
    for (std::size_t i = 0; i < sourceChildren.size() && i < copyChildren.size(); ++i)
        Pair(sourceChildren[i]->sceneObject(), copyChildren[i]->sceneObject(), map, pairs);
}

// A copy of a live tree with its components' state, woken only once the state is in.
SceneObject* CopyTree(const SceneObject& source, Node* parent) {
    NodeDescription description = Describe(source);
    description.active = false;
    SceneObject* copy = InstantiateDescription(description, parent);
    CopyMap map;
    std::vector<ComponentPair> pairs;
    Pair(source, *copy, map, pairs);
    // Copiers set state only, but a setter may tell listeners outside the copy; a
    // destroyed pair is skipped (its memory lasts until the frame's end).
    for (const ComponentPair& pair : pairs)
        if (IsAlive(pair.source) && IsAlive(pair.copy))
            ComponentCopiers::Copy(*pair.source, *pair.copy, map);
    if (IsAlive(copy))
        copy->SetActive(source.activeSelf());
    return copy;
}

}  // namespace

void ComponentCopiers::Add(Matcher matcher, Copier copier) {
    auto& copiers = Copiers();
    for (CopierEntry& entry : copiers)
        if (entry.matcher == matcher) {  // registered again (every script host start)
            entry.copier = std::move(copier);
            return;
        }
    copiers.push_back({matcher, std::move(copier)});
}

void ComponentCopiers::Copy(const Component& source, Component& copy, const CopyMap& map) {
    if (typeid(source) != typeid(copy))
        return;
    for (std::size_t i = 0; i < Copiers().size(); ++i) {
        const CopierEntry entry = Copiers()[i];  // a copier may register more
        if (entry.matcher(source))
            entry.copier(source, copy, map);
    }
}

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

// Describing the whole tree first makes a copy placed inside its own original safe; the
// pairing then walks the source only as far as the copy's shape goes.
SceneObject* Instantiate(const Object& original, Node* parent) {
    if (const auto* prefab = dynamic_cast<const Prefab*>(&original))
        return prefab->Instantiate(parent);
    if (const auto* object = dynamic_cast<const SceneObject*>(&original))
        return CopyTree(*object, parent);
    if (const auto* component = dynamic_cast<const Component*>(&original))
        return CopyTree(component->sceneObject(), parent);
    return nullptr;
}

}  // namespace engine
