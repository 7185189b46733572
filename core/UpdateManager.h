#pragma once
// Calls registered objects once per frame after all ordinary frame updates, in
// registration order, and tolerates registration and removal during the pass.
// Main thread only.

#include <memory>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Object.h"

namespace Tessel {

class UpdateManager : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Tessel.UpdateManager";

    class ILateUpdateObj;

    // A node of one of the manager's lists.
    struct LinkedNode {
        ILateUpdateObj* item = nullptr;
        LinkedNode* previous = nullptr;
        LinkedNode* next = nullptr;
        const void* list = nullptr;  // the list that holds the node
    };

    // An object called once per late-update pass. It unregisters itself when destroyed.
    class ILateUpdateObj {
      public:
        ILateUpdateObj() = default;
        // A copy is not registered: it does not share the original's node.
        ILateUpdateObj(const ILateUpdateObj&) {}
        ILateUpdateObj& operator=(const ILateUpdateObj&) { return *this; }
        virtual ~ILateUpdateObj();
        virtual void CustomLateUpdate() = 0;
        // The node that holds this object, or nullptr; written only by UpdateManager.
        LinkedNode* node() const { return node_; }

      private:
        friend class UpdateManager;
        LinkedNode* node_ = nullptr;
    };

    // The manager; on first use (or after it was destroyed) creates the surviving scene
    // object "UpdateManager" with the component.
    static UpdateManager* Instarnce();
    // Registers the object at the end of the list; an object already registered stays
    // where it is.
    static void Add(ILateUpdateObj* nodeValue);
    // Unregisters the object; nothing when it is not registered or no manager lives.
    static void Remove(ILateUpdateObj* nodeValue);

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void LateUpdate() override;
    void OnDestroy() override;

  private:
    // A doubly linked list of nodes it does not own.
    class NodeList {
      public:
        LinkedNode* first() const { return first_; }
        LinkedNode* last() const { return last_; }
        bool Holds(const LinkedNode* node) const { return node && node->list == this; }
        void Append(LinkedNode* node);
        void Unlink(LinkedNode* node);

      private:
        LinkedNode* first_ = nullptr;
        LinkedNode* last_ = nullptr;
    };

    void AddObject(ILateUpdateObj* nodeValue);
    void RemoveObject(ILateUpdateObj* nodeValue);
    LinkedNode* SpareNode();

    static inline engine::Weak<UpdateManager> instance_;

    NodeList lateUpdateList_;
    NodeList unUseList_;
    // During a pass, the node the pass visits next; nullptr outside a pass.
    LinkedNode* curLinkedNode_ = nullptr;
    // Every node ever made; recycled through unUseList_, freed with the manager.
    std::vector<std::unique_ptr<LinkedNode>> nodes_;
};

using ILateUpdateObj = UpdateManager::ILateUpdateObj;

}  // namespace Tessel
