#include "platform/engine/Node.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"

namespace engine {
namespace {

float SafeInverse(float value) {
    return value == 0.f ? 0.f : 1.f / value;
}

Vector3 InverseScale(Vector3 scale) {
    return {SafeInverse(scale.x), SafeInverse(scale.y), SafeInverse(scale.z)};
}

}  // namespace

std::vector<Node*>& Node::SiblingsOf(Node* parent) {
    return parent ? parent->children_ : Engine::Get().roots_;
}

Node* Node::root() {
    Node* node = this;
    while (node->parent_)
        node = node->parent_;
    return node;
}

bool Node::IsChildOf(const Node* ancestor) const {
    for (const Node* node = this; node; node = node->parent_)
        if (node == ancestor)
            return true;
    return false;
}

void Node::SetParent(Node* parent, bool worldPositionStays) {
    if (parent == parent_)
        return;
    if (owner_.destroying_ || (parent && parent->owner_.destroying_)) {
        Log::Error("Cannot move '" + owner_.name() + "': it or its new parent is destroyed");
        return;
    }
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Cannot make '" + owner_.name() + "' a child of its own descendant '" +
                   parent->owner_.name() + "'");
        return;
    }
    Vector3 worldPosition = position();
    Quaternion worldRotation = rotation();
    Vector3 worldScale = lossyScale();
    Detach();
    AttachTo(parent);
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        localScale_ =
            parent ? Vector3::Scale(worldScale, InverseScale(parent->lossyScale())) : worldScale;
    }
    owner_.RefreshActive();
}

void Node::Detach() {
    SceneRevision::Bump();
    // Searched from the back: recently added nodes are the ones most often removed.
    auto& siblings = SiblingsOf(parent_);
    auto found = std::find(siblings.rbegin(), siblings.rend(), this);
    if (found != siblings.rend())
        siblings.erase(std::next(found).base());
    parent_ = nullptr;
}

void Node::AttachTo(Node* parent) {
    SceneRevision::Bump();
    parent_ = parent;
    SiblingsOf(parent_).push_back(this);
}

Node* Node::GetChild(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Node::siblingIndex() const {
    const auto& siblings = SiblingsOf(parent_);
    auto found = std::find(siblings.begin(), siblings.end(), this);
    return found == siblings.end() ? -1 : static_cast<int>(found - siblings.begin());
}

void Node::SetSiblingIndex(int index) {
    SceneRevision::Bump();
    auto& siblings = SiblingsOf(parent_);
    std::erase(siblings, this);
    index = std::clamp(index, 0, static_cast<int>(siblings.size()));
    siblings.insert(siblings.begin() + index, this);
}

void Node::SetAsLastSibling() {
    SetSiblingIndex(static_cast<int>(SiblingsOf(parent_).size()));
}

Node* Node::Find(std::string_view path) const {
    const Node* node = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (name.empty())
            continue;
        auto match = std::find_if(node->children_.begin(), node->children_.end(),
                                  [&](const Node* child) { return child->owner_.name() == name; });
        if (match == node->children_.end())
            return nullptr;
        node = *match;
    }
    return node == this ? nullptr : const_cast<Node*>(node);
}

Vector3 Node::position() const {
    const Node* up = spaceParent();
    return up ? up->TransformPoint(localPosition()) : localPosition();
}

void Node::SetPosition(Vector3 position) {
    const Node* up = spaceParent();
    SetLocalPosition(up ? up->InverseTransformPoint(position) : position);
}

Quaternion Node::rotation() const {
    const Node* up = spaceParent();
    return up ? up->rotation() * localRotation() : localRotation();
}

void Node::SetRotation(Quaternion rotation) {
    const Node* up = spaceParent();
    Quaternion local = up ? up->rotation().Inverse() * rotation : rotation;
    SetLocalRotation(local);
}

Vector3 Node::lossyScale() const {
    const Node* up = spaceParent();
    return up ? Vector3::Scale(up->lossyScale(), localScale()) : localScale();
}

Vector3 Node::TransformPoint(Vector3 local) const {
    Vector3 inParent = localPosition() + localRotation() * Vector3::Scale(localScale(), local);
    const Node* up = spaceParent();
    return up ? up->TransformPoint(inParent) : inParent;
}

Vector3 Node::InverseTransformPoint(Vector3 world) const {
    const Node* up = spaceParent();
    Vector3 inParent = up ? up->InverseTransformPoint(world) : world;
    Vector3 unrotated = localRotation().Inverse() * (inParent - localPosition());
    return Vector3::Scale(unrotated, InverseScale(localScale()));
}

void Node::OfferPlacement(NodePlacement* placement) {
    if (!placement_ || placement->placementRank() >= placement_->placementRank())
        placement_ = placement;
    SceneRevision::Bump();
}

void Node::ReleasePlacement(NodePlacement* placement) {
    if (placement_ != placement)
        return;
    const Vector3 position = localPosition();
    const Vector3 scale = localScale();
    const Quaternion rotation = localRotation();
    placement_ = nullptr;
    SceneRevision::Bump();
    localPosition_ = position;
    localScale_ = scale;
    localRotation_ = rotation;
    for (const auto& component : owner_.components())
        if (auto* other = dynamic_cast<NodePlacement*>(component.get());
            other && other != placement && component->alive())
            OfferPlacement(other);
}

}  // namespace engine
