#include "core/UpdateManager.h"

#include <exception>

#include "core/TesselDebug.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

UpdateManager::ILateUpdateObj::~ILateUpdateObj() {
    // A destroyed object must not stay in the list the next pass walks.
    Remove(this);
}

UpdateManager* UpdateManager::Instarnce() {
    if (UpdateManager* manager = instance_.get())
        return manager;
    engine::SceneObject* object = engine::SceneObject::Create("UpdateManager");
    engine::Engine::DontDestroyOnLoad(object);
    UpdateManager* manager = object->AddComponent<UpdateManager>();
    instance_ = engine::Weak<UpdateManager>(manager);
    return manager;
}

void UpdateManager::Add(ILateUpdateObj* nodeValue) {
    if (nodeValue)
        Instarnce()->AddObject(nodeValue);
}

void UpdateManager::Remove(ILateUpdateObj* nodeValue) {
    if (UpdateManager* manager = instance_.get(); manager && nodeValue)
        manager->RemoveObject(nodeValue);
}

void UpdateManager::AddObject(ILateUpdateObj* nodeValue) {
    if (lateUpdateList_.Holds(nodeValue->node_))
        return;
    LinkedNode* node = SpareNode();
    node->item = nodeValue;
    lateUpdateList_.Append(node);
    nodeValue->node_ = node;
}

void UpdateManager::RemoveObject(ILateUpdateObj* nodeValue) {
    LinkedNode* node = nodeValue->node_;
    if (!lateUpdateList_.Holds(node) || node->item != nodeValue)
        return;
    if (node == curLinkedNode_)
        curLinkedNode_ = node->next;
    lateUpdateList_.Unlink(node);
    node->item = nullptr;
    unUseList_.Append(node);
    nodeValue->node_ = nullptr;
}

UpdateManager::LinkedNode* UpdateManager::SpareNode() {
    if (LinkedNode* spare = unUseList_.last()) {
        unUseList_.Unlink(spare);
        return spare;
    }
    return nodes_.emplace_back(std::make_unique<LinkedNode>()).get();
}

void UpdateManager::LateUpdate() {
    curLinkedNode_ = lateUpdateList_.first();
    while (LinkedNode* current = curLinkedNode_) {
        curLinkedNode_ = current->next;
        try {
            current->item->CustomLateUpdate();
        } catch (const std::exception& error) {
            TesselDebug::LogException(error);
        } catch (...) {
            engine::Log::Exception("unknown error in CustomLateUpdate", {});
        }
    }
}

void UpdateManager::OnDestroy() {
    // The registered objects forget their nodes, which die with this manager.
    for (LinkedNode* node = lateUpdateList_.first(); node; node = node->next)
        node->item->node_ = nullptr;
    curLinkedNode_ = nullptr;
}

void UpdateManager::NodeList::Append(LinkedNode* node) {
    node->list = this;
    node->previous = last_;
    node->next = nullptr;
    if (last_)
        last_->next = node;
    else
        first_ = node;
    last_ = node;
}

void UpdateManager::NodeList::Unlink(LinkedNode* node) {
    if (node->previous)
        node->previous->next = node->next;
    else
        first_ = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        last_ = node->previous;
    node->previous = node->next = nullptr;
    node->list = nullptr;
}

}  // namespace Tessel
