#pragma once
// Extension functions for host code over scene objects and their nodes: child lookups,
// copies under a parent, re-parenting with a reset of the local placement, hierarchy
// paths, the root search, and adding or removing components by type. Main thread only.

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Math.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

class SceneObjectExt {
  public:
    static constexpr int MaxParentLevels = 32;

    // The names from the node below `root` down to `obj`, joined by "/" (from the top of
    // obj's hierarchy when root is missing); empty for a missing obj or obj == root.
    // Throws std::invalid_argument when root is not an ancestor of obj.
    static std::string GetHierarchyWithRoot(const engine::Node* obj, const engine::Node* root);
    // Depth first: root itself when its name equals (accuratelyMatch) or contains
    // childName, then the engine's find below root, then each child in order.
    static engine::Node* GetChildTransform(engine::Node* root, const std::string& childName,
                                           bool accuratelyMatch);

    static engine::Node* FindTrans(engine::SceneObject* sceneObject,
                                   const std::string& childComponentName);
    static engine::SceneObject* FindCom(engine::SceneObject* UIcomponent,
                                        const std::string& childComponentName);
    template <class T>
    static T* FindScript(engine::SceneObject* UIcomponent, const std::string& childComponentName) {
        if (!engine::IsAlive(UIcomponent))
            return nullptr;
        engine::Node* found = UIcomponent->node().Find(childComponentName);
        return found ? found->sceneObject().GetComponent<T>() : nullptr;
    }
    template <class T>
    static T* GetMissingComponent(engine::SceneObject* go) {
        if (!engine::IsAlive(go))
            return nullptr;
        T* found = go->GetComponent<T>();
        return found ? found : go->AddComponent<T>();
    }

    // A copy of source under parent's node at the local position.
    static engine::SceneObject* AddChild(engine::SceneObject* parent, engine::SceneObject* source,
                                         float localX, float localY, float localZ);
    static engine::SceneObject* AddChild(engine::SceneObject* parent, engine::SceneObject* source,
                                         engine::Vector3 pLocalPosition);
    // A copy of pSource under pParent's node, keeping its local placement.
    static engine::SceneObject* AddChildAndAdjustDepth(engine::SceneObject* pParent,
                                                       engine::SceneObject* pSource);
    // Moves child under parent (ChangeParent) and returns it; logs "AddCachedChild Failed"
    // for a missing one.
    static engine::SceneObject* AddPoolChild(engine::SceneObject* parent,
                                             engine::SceneObject* child, float localX, float localY,
                                             float localZ);
    // Re-parents child, resets its local placement, puts it at localPosition and gives it
    // the parent's layer (the child alone).
    static void ChangeParent(engine::SceneObject* parent, engine::SceneObject* child,
                             engine::Vector3 localPosition);
    // ChangeParent with the child first; logs "SetParent Failed" for a missing one.
    static void SetParent(engine::SceneObject* child, engine::SceneObject* parent,
                          engine::Vector3 localPosition);
    static void SetParent(engine::SceneObject* child, engine::SceneObject* parent, float localX,
                          float localY, float localZ);
    // Re-parents with the local position zeroed, then the last sibling (negative index) or
    // sibling `index`.
    static void ReparentTransform(engine::Node* parent, engine::Node* child, int index);
    // Detaches every child to the top of the scene; nothing is destroyed.
    static void RemoveChildren(engine::SceneObject* go);
    static void RemoveChildren(engine::Node* t);

    // Destroys (at the end of the frame) the first component of type T.
    template <class T>
    static void RemoveComponent(engine::SceneObject* go) {
        if (engine::IsAlive(go))
            if (T* found = go->GetComponent<T>())
                engine::Engine::Destroy(found);
    }
    template <class T>
    static void RemoveComponent(engine::Component* component) {
        if (engine::IsAlive(component))
            RemoveComponent<T>(&component->sceneObject());
    }
    template <class T>
    static void RemoveComponentImmediate(engine::SceneObject* go) {
        if (engine::IsAlive(go))
            if (T* found = go->GetComponent<T>())
                engine::Engine::DestroyImmediate(found);
    }
    template <class T>
    static void RemoveAllComponent(engine::SceneObject* go) {
        if (engine::IsAlive(go))
            for (T* found : go->GetComponents<T>())
                engine::Engine::Destroy(found);
    }
    template <class T>
    static void RemoveAllComponent(engine::Component* component) {
        if (engine::IsAlive(component))
            RemoveAllComponent<T>(&component->sceneObject());
    }

    // The first node without a parent from the component's node upward, looking at most
    // at MaxParentLevels nodes; none past that.
    static engine::Node* GetTransformRoot(const engine::Component* monoCom);
};

}  // namespace Tessel
