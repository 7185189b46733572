#include "sceneutil/SceneObjectExt.h"

#include <stdexcept>
#include <vector>

#include "core/TesselDebug.h"
#include "platform/assets/Instantiate.h"

namespace Tessel {

using engine::Node;
using engine::SceneObject;
using engine::Vector3;

std::string SceneObjectExt::GetHierarchyWithRoot(const Node* obj, const Node* root) {
    if (!obj || obj == root)
        return {};
    std::vector<const Node*> chain;
    for (const Node* at = obj; at != root; at = at->parent()) {
        if (!at)
            throw std::invalid_argument("GetHierarchyWithRoot: root is not an ancestor");
        chain.push_back(at);
    }
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += (*it)->sceneObject().name();
    }
    return path;
}

Node* SceneObjectExt::GetChildTransform(Node* root, const std::string& childName,
                                        bool accuratelyMatch) {
    if (!root)
        return nullptr;
    const std::string& name = root->sceneObject().name();
    if (accuratelyMatch ? name == childName : name.find(childName) != std::string::npos)
        return root;
    if (root->childCount() == 0)
        return nullptr;
    if (Node* found = root->Find(childName))
        return found;
    for (Node* child : std::vector<Node*>(root->children()))
        if (Node* found = GetChildTransform(child, childName, accuratelyMatch))
            return found;
    return nullptr;
}

Node* SceneObjectExt::FindTrans(SceneObject* sceneObject, const std::string& childComponentName) {
    if (!engine::IsAlive(sceneObject)) {
        TesselDebug::LogWarning("the sceneobject is null");
        return nullptr;
    }
    return sceneObject->node().Find(childComponentName);
}

SceneObject* SceneObjectExt::FindCom(SceneObject* UIcomponent,
                                     const std::string& childComponentName) {
    Node* found = FindTrans(UIcomponent, childComponentName);
    return found ? &found->sceneObject() : nullptr;
}

SceneObject* SceneObjectExt::AddChild(SceneObject* parent, SceneObject* source, float localX,
                                      float localY, float localZ) {
    return AddChild(parent, source, Vector3{localX, localY, localZ});
}

SceneObject* SceneObjectExt::AddChild(SceneObject* parent, SceneObject* source,
                                      Vector3 pLocalPosition) {
    SceneObject* clone = AddChildAndAdjustDepth(parent, source);
    if (clone)
        clone->node().SetLocalPosition(pLocalPosition);
    return clone;
}

SceneObject* SceneObjectExt::AddChildAndAdjustDepth(SceneObject* pParent, SceneObject* pSource) {
    if (!engine::IsAlive(pParent) || !engine::IsAlive(pSource))
        return nullptr;
    return engine::Instantiate(*pSource, &pParent->node());
}

SceneObject* SceneObjectExt::AddPoolChild(SceneObject* parent, SceneObject* child, float localX,
                                          float localY, float localZ) {
    if (!engine::IsAlive(child) || !engine::IsAlive(parent)) {
        TesselDebug::Log("AddCachedChild Failed");
        return nullptr;
    }
    ChangeParent(parent, child, {localX, localY, localZ});
    return child;
}

void SceneObjectExt::ChangeParent(SceneObject* parent, SceneObject* child, Vector3 localPosition) {
    if (!engine::IsAlive(parent) || !engine::IsAlive(child))
        return;
    Node& node = child->node();
    node.SetParent(&parent->node(), false);
    node.SetLocalPosition(Vector3::Zero());
    node.SetLocalRotation(engine::Quaternion::Identity());
    node.SetLocalScale(Vector3::One());
    node.SetLocalPosition(localPosition);
    child->SetLayer(parent->layer());
}

void SceneObjectExt::SetParent(SceneObject* child, SceneObject* parent, Vector3 localPosition) {
    if (!engine::IsAlive(child) || !engine::IsAlive(parent)) {
        TesselDebug::Log("SetParent Failed");
        return;
    }
    ChangeParent(parent, child, localPosition);
}

void SceneObjectExt::SetParent(SceneObject* child, SceneObject* parent, float localX, float localY,
                               float localZ) {
    SetParent(child, parent, Vector3{localX, localY, localZ});
}

void SceneObjectExt::ReparentTransform(Node* parent, Node* child, int index) {
    if (!parent || !child)
        return;
    child->SetParent(parent, false);
    child->SetLocalPosition(Vector3::Zero());
    if (index < 0)
        child->SetAsLastSibling();
    else
        child->SetSiblingIndex(index);
}

void SceneObjectExt::RemoveChildren(SceneObject* go) {
    if (engine::IsAlive(go))
        RemoveChildren(&go->node());
}

void SceneObjectExt::RemoveChildren(Node* t) {
    if (!t)
        return;
    // Each child once: the engine refuses to move a child of a node being destroyed, and
    // a child's hooks may add children again.
    for (Node* child : std::vector<Node*>(t->children()))
        if (child->parent() == t)
            child->SetParent(nullptr);
}

Node* SceneObjectExt::GetTransformRoot(const engine::Component* monoCom) {
    if (!engine::IsAlive(monoCom))
        return nullptr;
    Node* at = &monoCom->node();
    for (int examined = 0; examined < MaxParentLevels && at; ++examined) {
        if (!at->parent())
            return at;
        at = at->parent();
    }
    return nullptr;
}

}  // namespace Tessel
