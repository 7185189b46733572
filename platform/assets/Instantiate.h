#pragma once
// Copies of prefabs and live scene objects, placed under a parent node with the
// source's local position, rotation and scale (now relative to that parent).
//
// A copy of a live object also carries its components' state: each component type that
// registers a copier (ComponentCopiers) has it called from the source component to its
// copy before the copy wakes, so Awake and OnEnable already see the state. References
// to objects inside the copied tree point to their counterparts in the copy; references
// outside it stay as they are.
//
//   engine::ComponentCopiers::Register<Lamp>(
//       [](const Lamp& source, Lamp& copy, const engine::CopyMap& map) {
//           copy.brightness = source.brightness;
//           copy.SetSwitch(map.Map(source.lampSwitch()));
//       });

#include <functional>
#include <unordered_map>

namespace engine {

class Component;
class Node;
class Object;
class SceneObject;
struct NodeDescription;

// The objects of a copied tree (scene objects and components) and their counterparts.
class CopyMap {
  public:
    void Add(const Object* source, Object* copy) { copies_[source] = copy; }
    // The counterpart of `source` in the copy when it lies in the copied tree, else
    // `source` itself (nullptr stays nullptr).
    Object* MapObject(Object* source) const {
        auto found = copies_.find(source);
        return found == copies_.end() ? source : found->second;
    }
    template <class T>
    T* Map(T* source) const {
        return static_cast<T*>(MapObject(source));
    }

  private:
    std::unordered_map<const Object*, Object*> copies_;
};

class ComponentCopiers {
  public:
    // Copies the state of a T (or of a type derived from T) into its copy. Every copier
    // whose type the component has runs, base types' first when registered first.
    template <class T>
    static void Register(std::function<void(const T& source, T& copy, const CopyMap& map)> copier) {
        Add([](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; },
            [copier = std::move(copier)](const Component& source, Component& copy,
                                         const CopyMap& map) {
                copier(dynamic_cast<const T&>(source), dynamic_cast<T&>(copy), map);
            });
    }
    // Runs every copier that applies to `source` (of the same type as `copy`).
    static void Copy(const Component& source, Component& copy, const CopyMap& map);

  private:
    using Matcher = bool (*)(const Component&);
    using Copier = std::function<void(const Component&, Component&, const CopyMap&)>;
    static void Add(Matcher matcher, Copier copier);
};

// The description of a live tree: names, layers, active flags, local transforms and the
// components of registered types (their state is carried by the copiers, not here).
NodeDescription Describe(const SceneObject& source);

// A new tree from a prefab, a scene object or a component's object under `parent`
// (nullptr: at the scene root); nullptr for any other kind of object.
SceneObject* Instantiate(const Object& original, Node* parent = nullptr);

}  // namespace engine
