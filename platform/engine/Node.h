#pragma once
// The transform of a scene object: parent, ordered children, local position,
// rotation and scale, and the world transform derived from them. A component may own
// a node's placement (a UI element's layout): the node then reads and writes its local
// position, rotation and scale through that component (NodePlacement).

#include <string_view>
#include <vector>

#include "platform/engine/Math.h"
#include "platform/engine/SceneRevision.h"

namespace engine {

class SceneObject;

// A component that decides where its node sits (one per node, the last attached wins,
// a canvas over a rect node). The node keeps what the placement stores.
class NodePlacement {
  public:
    // The local position given what the node stores.
    virtual Vector3 PlacedPosition(Vector3 stored) const = 0;
    // Takes `position` as the new local position; returns what the node stores.
    virtual Vector3 PlaceAt(Vector3 position) = 0;
    virtual Vector3 PlacedScale(Vector3 stored) const { return stored; }
    virtual Quaternion PlacedRotation(Quaternion stored) const { return stored; }
    // A placement that starts a space of its own (a screen canvas): the node's world
    // transform ignores its parents.
    virtual bool startsSpace() const { return false; }
    // Ranks placements on one node; the higher one owns it.
    virtual int placementRank() const { return 0; }

  protected:
    ~NodePlacement() = default;
};

class Node {
  public:
    explicit Node(SceneObject& owner) : owner_(owner) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    SceneObject& sceneObject() const { return owner_; }
    Node* parent() const { return parent_; }
    Node* root();
    // Moves this node under `parent` (nullptr: to the scene root), last among its siblings.
    // With worldPositionStays the world position, rotation and scale are kept. Refuses a
    // parent inside this node's own subtree.
    void SetParent(Node* parent, bool worldPositionStays = true);
    bool IsChildOf(const Node* ancestor) const;

    int childCount() const { return static_cast<int>(children_.size()); }
    // The child at `index`; nullptr when out of range.
    Node* GetChild(int index) const;
    const std::vector<Node*>& children() const { return children_; }
    int siblingIndex() const;
    // Clamped to the sibling range.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A direct child by name, or a descendant by a slash path ("a/b/c"); nullptr if none.
    Node* Find(std::string_view nameOrSlashPath) const;

    Vector3 localPosition() const {
        return placement_ ? placement_->PlacedPosition(localPosition_) : localPosition_;
    }
    void SetLocalPosition(Vector3 position) {
        localPosition_ = placement_ ? placement_->PlaceAt(position) : position;
        SceneRevision::Bump();
    }
    Quaternion localRotation() const {
        return placement_ ? placement_->PlacedRotation(localRotation_) : localRotation_;
    }
    void SetLocalRotation(Quaternion rotation) {
        localRotation_ = rotation.normalized();
        SceneRevision::Bump();
    }
    Vector3 localScale() const {
        return placement_ ? placement_->PlacedScale(localScale_) : localScale_;
    }
    void SetLocalScale(Vector3 scale) {
        localScale_ = scale;
        SceneRevision::Bump();
    }
    Vector3 localEulerAngles() const { return localRotation().eulerAngles(); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }

    Vector3 position() const;
    void SetPosition(Vector3 position);
    Quaternion rotation() const;
    void SetRotation(Quaternion rotation);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
    // The product of the scales up the hierarchy (exact without rotated, non-uniform parents).
    Vector3 lossyScale() const;

    Vector3 forward() const { return rotation() * Vector3::Forward(); }
    Vector3 right() const { return rotation() * Vector3::Right(); }
    Vector3 up() const { return rotation() * Vector3::Up(); }

    // Local point of this node to world space, and back.
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;
    // Moves by `offset` in world space.
    void Translate(Vector3 offset) { SetPosition(position() + offset); }
    // Rotates by Euler degrees in local space.
    void Rotate(Vector3 degrees) { SetLocalRotation(localRotation_ * Quaternion::Euler(degrees)); }

    // The component that owns this node's placement, or nullptr.
    NodePlacement* placement() const { return placement_; }
    // Offered by a component as it is added: taken unless a higher-ranked one owns it.
    void OfferPlacement(NodePlacement* placement);
    // Given back by a component as it goes: the node keeps where it is now.
    void ReleasePlacement(NodePlacement* placement);

  private:
    friend class SceneObject;
    friend class Engine;
    // The parent's children, or the scene roots.
    static std::vector<Node*>& SiblingsOf(Node* parent);
    void Detach();
    void AttachTo(Node* parent);
    // The parent whose transform this node's world transform builds on.
    const Node* spaceParent() const {
        return placement_ && placement_->startsSpace() ? nullptr : parent_;
    }

    SceneObject& owner_;
    Node* parent_ = nullptr;
    std::vector<Node*> children_;
    Vector3 localPosition_;
    Quaternion localRotation_;
    Vector3 localScale_ = Vector3::One();
    NodePlacement* placement_ = nullptr;
};

}  // namespace engine
