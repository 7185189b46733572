#pragma once
// A scene object: name, layer, active flag, one Node and its components. Scene
// objects are owned by the engine; hold raw pointers only while alive, or Weak<T>.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Node.h"
#include "platform/engine/Object.h"

namespace engine {

class SceneObject final : public Object {
  public:
    // Creates an active object under `parent` (nullptr: at the scene root).
    static SceneObject* Create(std::string name = "SceneObject", Node* parent = nullptr);
    ~SceneObject() override;

    Node& node() { return node_; }
    const Node& node() const { return node_; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    // Active itself and every ancestor active.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Components below follow: OnEnable / OnDisable as activeInHierarchy changes.
    void SetActive(bool active);
    // Marked (on its root) to survive LoadEmptyScene.
    bool survivesSceneLoad() const;
    // Marked (on its root) by Engine::KeepForScript.
    bool keptByScript() const;

    // Adds a component; Awake and OnEnable run before this returns when the object is
    // active in hierarchy.
    template <class T, class... A>
    T* AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = std::make_unique<T>(std::forward<A>(args)...);
        T* added = component.get();
        Attach(std::move(component));
        return added;
    }
    // Adds a component of a registered type; nullptr (and a warning) when unknown.
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (const auto& component : components_)
            if (auto* match = dynamic_cast<T*>(component.get()); match && !component->destroying_)
                return match;
        return nullptr;
    }
    // The first component of the registered type (or one derived from it).
    Component* GetComponent(std::string_view typeName) const;
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> found;
        for (const auto& component : components_)
            if (auto* match = dynamic_cast<T*>(component.get()); match && !component->destroying_)
                found.push_back(match);
        return found;
    }
    // The first match on this object or its descendants (active ones unless includeInactive).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // The first active object with this name, searched depth-first from the scene roots;
    // a slash path ("a/b/c") starts at a root named "a".
    static SceneObject* Find(std::string_view name);

  private:
    friend class Engine;
    friend class Node;
    explicit SceneObject(std::string name);
    void Attach(std::unique_ptr<Component> component);
    // Recomputes activeInHierarchy below and including this object and runs the callbacks.
    void RefreshActive();
    // The components as they are now; callbacks may add or remove some while it is used.
    std::vector<Component*> ComponentSnapshot() const;

    Node node_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool survivesSceneLoad_ = false;
    bool keptByScript_ = false;
    bool destroying_ = false;
    size_t engineSlot_ = 0;  // position in the engine's object list
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_)
        return nullptr;
    if (T* own = GetComponent<T>())
        return own;
    for (Node* child : node_.children())
        if (T* found = child->sceneObject().GetComponentInChildren<T>(includeInactive))
            return found;
    return nullptr;
}

}  // namespace engine
