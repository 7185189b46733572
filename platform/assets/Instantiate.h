#pragma once
// Copies of prefabs and live scene objects, placed under a parent node with the
// source's local position, rotation and scale (now relative to that parent).

namespace engine {

class Node;
class Object;
class SceneObject;
struct NodeDescription;

// The description of a live tree: names, layers, active flags, local transforms and the
// components of registered types (their state is not copied).
NodeDescription Describe(const SceneObject& source);

// A new tree from a prefab, a scene object or a component's object under `parent`
// (nullptr: at the scene root); nullptr for any other kind of object.
SceneObject* Instantiate(const Object& original, Node* parent = nullptr);

}  // namespace engine
