#include "platform/engine/SceneObject.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/NearestNames.h"
#include "platform/engine/ScriptCaller.h"

namespace engine {

SceneObject::SceneObject(std::string name) : Object(std::move(name)), node_(*this) {}

SceneObject::~SceneObject() = default;

SceneObject* SceneObject::Create(std::string name, Node* parent) {
    if (parent && (parent->sceneObject().destroying_ || !parent->sceneObject().alive())) {
        Log::Warning("'" + name + "' is created at the scene root: its parent is being destroyed");
        parent = nullptr;
    }
    auto owned = std::unique_ptr<SceneObject>(new SceneObject(std::move(name)));
    SceneObject* object = owned.get();
    Engine::Get().Adopt(std::move(owned));
    object->node_.AttachTo(parent);
    object->activeInHierarchy_ = !parent || parent->sceneObject().activeInHierarchy_;
    return object;
}

namespace {
const SceneObject& RootObject(const Node& node) {
    const Node* root = &node;
    while (root->parent())
        root = root->parent();
    return root->sceneObject();
}
}  // namespace

bool SceneObject::survivesSceneLoad() const {
    return RootObject(node_).survivesSceneLoad_;
}

bool SceneObject::keptByScript() const {
    return RootObject(node_).keptByScript_;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active)
        return;
    activeSelf_ = active;
    RefreshActive();
}

void SceneObject::RefreshActive() {
    Node* parent = node_.parent();
    bool active = activeSelf_ && (!parent || parent->sceneObject().activeInHierarchy_);
    if (active == activeInHierarchy_ || destroying_)
        return;
    activeInHierarchy_ = active;
    SceneRevision::Bump();
    Engine& engine = Engine::Get();
    for (Component* component : ComponentSnapshot()) {
        if (activeInHierarchy_ != active)
            return;  // a callback changed the state again and has dealt with the rest
        if (!component->alive() || component->destroying_)
            continue;
        if (active) {
            engine.Awaken(component);
            if (component->enabled_ && component->alive() && activeInHierarchy_)
                engine.Enable(component);
        } else {
            if (component->enabled_ && component->awoken_)
                engine.Disable(component);
            component->StopAllRoutines();
        }
    }
    std::vector<Node*> children = node_.children();
    for (Node* child : children)
        if (activeInHierarchy_ == active && child->sceneObject().alive())
            child->sceneObject().RefreshActive();
}

std::vector<Component*> SceneObject::ComponentSnapshot() const {
    std::vector<Component*> snapshot;
    snapshot.reserve(components_.size());
    for (const auto& component : components_)
        snapshot.push_back(component.get());
    return snapshot;
}

void SceneObject::Attach(std::unique_ptr<Component> owned) {
    Component* component = owned.get();
    component->sceneObject_ = this;
    component->SetName(name());
    components_.push_back(std::move(owned));
    SceneRevision::Bump();
    if (auto* placement = dynamic_cast<NodePlacement*>(component))
        node_.OfferPlacement(placement);
    Engine& engine = Engine::Get();
    if (destroying_) {
        Log::Warning("A component added to '" + name() + "' while it is destroyed is dead at once");
        engine.Bury(component);
        return;
    }
    if (!activeInHierarchy_)
        return;
    engine.Awaken(component);
    if (component->enabled_ && component->alive() && activeInHierarchy_)
        engine.Enable(component);
}

Component* SceneObject::AddComponent(std::string_view typeName) {
    std::unique_ptr<Component> component = ComponentRegistry::Create(typeName);
    if (!component) {
        Log::Warning(ScriptCaller() + "Cannot add a component of type '" + std::string(typeName) +
                     "' to '" + name() +
                     "': the type is not registered or cannot be made without arguments" +
                     DidYouMean(typeName, ComponentRegistry::Names()));
        return nullptr;
    }
    Component* added = component.get();
    Attach(std::move(component));
    return added;
}

Component* SceneObject::GetComponent(std::string_view typeName) const {
    for (const auto& component : components_)
        if (!component->destroying_ && ComponentRegistry::IsA(*component, typeName))
            return component.get();
    return nullptr;
}

namespace {

SceneObject* FindActiveDepthFirst(Node* node, std::string_view name) {
    SceneObject& object = node->sceneObject();
    if (!object.activeInHierarchy())
        return nullptr;
    if (object.name() == name)
        return &object;
    for (Node* child : node->children())
        if (SceneObject* found = FindActiveDepthFirst(child, name))
            return found;
    return nullptr;
}

}  // namespace

SceneObject* SceneObject::Find(std::string_view name) {
    const auto& roots = Engine::Get().roots();
    if (name.find('/') == std::string_view::npos) {
        for (Node* root : roots)
            if (SceneObject* found = FindActiveDepthFirst(root, name))
                return found;
        return nullptr;
    }
    std::string_view path = name.front() == '/' ? name.substr(1) : name;
    size_t slash = path.find('/');
    std::string_view rootName = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (Node* root : roots) {
        if (root->sceneObject().name() != rootName)
            continue;
        Node* node = rest.empty() ? root : root->Find(rest);
        if (node && node->sceneObject().activeInHierarchy())
            return &node->sceneObject();
    }
    return nullptr;
}

}  // namespace engine
