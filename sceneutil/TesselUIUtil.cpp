/*
 * Builds UI instances from bundles and gives scripts null-tolerant access to objects, nodes and
 * components. The overloads differ mainly in what they accept: small converters turn a component
 * or object into its node or owning object, or into null when it is not alive, and the call then
 * goes to one overload that does the work. Null thus travels down the chain and ends as a null
 * result or no action. The creating calls that take a script table bind it only after the instance
 * exists.
 */
#include "sceneutil/TesselUIUtil.h"

#include "assets/AssetCountComponent.h"
#include "assets/RESLoad.h"
#include "bridge/ScriptedComponent.h"
#include "platform/assets/Instantiate.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

namespace Tessel {

using engine::Component;
using engine::Node;
using engine::SceneObject;

namespace {

// These converters check IsAlive before taking a reference, so the overloads below can pass on
// their argument unchecked and rely on getting null for a dead one.
Node* NodeOf(Component* component) {
    return engine::IsAlive(component) ? &component->node() : nullptr;
}

Node* NodeOf(SceneObject* object) {
    return engine::IsAlive(object) ? &object->node() : nullptr;
}

SceneObject* ObjectOf(Component* component) {
    return engine::IsAlive(component) ? &component->sceneObject() : nullptr;
}

// A Find below `start`; the start itself for an empty name.
Node* FindBelow(Node* start, const std::string& name) {
    if (!start)
        return nullptr;
    return name.empty() ? start : start->Find(name);
}

}  // namespace

// The other CreateUI overloads all end here. The steps depend on each other: the entry must exist
// before its asset can be read, and the clone must exist before it can carry the counter. Each
// failure returns null before the next step runs.
SceneObject* TesselUIUtil::CreateUI(const std::string& pAbName, Node* pParent) {
    RESLoad* loader = RESLoad::Instance();
    std::shared_ptr<AssetInfo> entry = loader ? loader->Load(pAbName) : nullptr;
    if (!entry)
        return nullptr;
    // The bundle's assets are loaded only when the entry has no main asset yet. The asset is read
    // again afterwards and may still be null, in which case nothing is instantiated.
    if (!entry->asset())
        entry->LoadAllAsset();
    const engine::Asset* main = entry->asset();
    SceneObject* clone = main ? engine::Instantiate(*main, pParent) : nullptr;
    if (!clone)
        return nullptr;
    // A counter that came with the cloned object is reused, so a second one is not added beside
    // it.
    auto* counter = clone->GetComponent<AssetCountComponent>();
    if (!counter)
        counter = clone->AddComponent<AssetCountComponent>();
    counter->SetAsset(entry);
    return clone;
}

SceneObject* TesselUIUtil::CreateUI(const std::string& pAbName, Component* pParent) {
    // A parent that is null or no longer alive becomes a null node, so the instance is still
    // created, just without a parent.
    return CreateUI(pAbName, NodeOf(pParent));
}

SceneObject* TesselUIUtil::CreateUI(const std::string& pAbName, SceneObject* pParent) {
    return CreateUI(pAbName, NodeOf(pParent));
}

SceneObject* TesselUIUtil::CreateUI(const std::string& pAbName, script::LuaTable pLuaClass) {
    // The cast picks the Node overload; a bare nullptr would fit the node, component and object
    // overloads equally well and not compile.
    SceneObject* created = CreateUI(pAbName, static_cast<Node*>(nullptr));
    SetLuaClassHandler(created, std::move(pLuaClass));
    return created;
}

SceneObject* TesselUIUtil::CreateUI(const std::string& pAbName, SceneObject* pParent,
                                    script::LuaTable pLuaClass) {
    SceneObject* created = CreateUI(pAbName, pParent);
    // No check is needed for a failed creation, since SetLuaClassHandler ignores a null object.
    SetLuaClassHandler(created, std::move(pLuaClass));
    return created;
}

SceneObject* TesselUIUtil::CreateUI(const std::string& pAbName, Component* pParent,
                                    script::LuaTable pLuaClass) {
    SceneObject* created = CreateUI(pAbName, ObjectOf(pParent));
    SetLuaClassHandler(created, std::move(pLuaClass));
    return created;
}

void TesselUIUtil::SetLuaClassHandler(SceneObject* pGo, script::LuaTable pLuaClass) {
    if (!engine::IsAlive(pGo))
        return;
    // An existing ScriptedComponent is reused, so binding a second table hands it to the same
    // component instead of adding another.
    auto* scripted = pGo->GetComponent<ScriptedComponent>();
    if (!scripted)
        scripted = pGo->AddComponent<ScriptedComponent>();
    scripted->SetLuaTableCallback(std::move(pLuaClass));
}

void TesselUIUtil::SetLuaClassHandler(Component* pComp, script::LuaTable pLuaClass) {
    SetLuaClassHandler(ObjectOf(pComp), std::move(pLuaClass));
}

void TesselUIUtil::ClearLuaClassHandler(SceneObject* pGo) {
    if (!engine::IsAlive(pGo))
        return;
    // Looks the component up without adding one, so clearing an object that was never bound leaves
    // it unchanged.
    if (auto* scripted = pGo->GetComponent<ScriptedComponent>())
        scripted->ClearLuaCallback();
}

void TesselUIUtil::ClearLuaClassHandler(Component* pComp) {
    ClearLuaClassHandler(ObjectOf(pComp));
}

Component* TesselUIUtil::GetComponent(SceneObject* pGo, const std::string& type) {
    return engine::IsAlive(pGo) ? pGo->GetComponent(type) : nullptr;
}

Component* TesselUIUtil::GetComponent(Node* trs, const std::string& type) {
    // The null test must come before the node's object is taken by reference. An empty type ends
    // here too, while the SceneObject overload passes it on to the engine lookup.
    if (!trs || type.empty())
        return nullptr;
    return GetComponent(&trs->sceneObject(), type);
}

Component* TesselUIUtil::FindComponent(Node* trs, const std::string& type,
                                       const std::string& name) {
    // With the name "Panel/Ok" and the type "Button", the node at Panel/Ok is found first and its
    // object is then asked for a Button. A missing node gives null through GetComponent.
    return GetComponent(FindBelow(trs, name), type);
}

Component* TesselUIUtil::FindComponent(SceneObject* go, const std::string& type,
                                       const std::string& name) {
    if (name.empty())
        return GetComponent(go, type);
    return GetComponent(FindBelow(NodeOf(go), name), type);
}

// An empty name goes to Find as it is, unlike in FindComponent, where it stands for the start
// node.
Node* TesselUIUtil::FindTransform(Node* trans, const std::string& name) {
    return trans ? trans->Find(name) : nullptr;
}

Node* TesselUIUtil::FindTransform(SceneObject* go, const std::string& name) {
    return FindTransform(NodeOf(go), name);
}

SceneObject* TesselUIUtil::FindSceneObject(Node* trans, const std::string& name) {
    Node* found = FindTransform(trans, name);
    return found ? &found->sceneObject() : nullptr;
}

SceneObject* TesselUIUtil::FindSceneObject(SceneObject* go, const std::string& name) {
    return FindSceneObject(NodeOf(go), name);
}

void TesselUIUtil::Destroy(engine::Object* pObj, float pDelay) {
    if (!engine::IsAlive(pObj))
        return;
    // Zero, negative and NaN delays all become 0, because none of them compares greater than 0; a
    // delay of 1.5 is passed on unchanged.
    engine::Engine::Destroy(pObj, pDelay > 0.f ? pDelay : 0.f);
}

engine::Vector3 TesselUIUtil::WorldToFacetPosition(engine::Vector3 pWorld,
                                                   const engine::Camera* pCamera,
                                                   const engine::ui::RectTransform* canvasRect) {
    // A zero result can mean a missing camera or canvas, a failed mapping, or a point that really
    // lies at the rectangle's local origin; callers cannot tell these apart.
    if (!engine::IsAlive(pCamera) || !engine::IsAlive(canvasRect))
        return engine::Vector3::Zero();
    const engine::Vector3 screen = pCamera->WorldToScreenPoint(pWorld);
    engine::Vector2 local;
    // Only x and y of the screen point take part in the mapping; its z is dropped.
    if (!canvasRect->TryScreenToLocal({screen.x, screen.y}, local))
        return engine::Vector3::Zero();
    return {local.x, local.y, 0.f};
}

void TesselUIUtil::EventTrggerScale(SceneObject* go, float pScale) {
    if (!engine::IsAlive(go))
        return;
    // The step is added, not multiplied: a scale of (1, 1, 1) with 0.5 becomes (1.5, 1.5, 1.5),
    // and a later call with -0.5 brings it back. Repeated calls with the same sign accumulate. The
    // static vector is overwritten on each call that gets this far.
    triggerScaleV3 = {pScale, pScale, pScale};
    Node& node = go->node();
    node.SetLocalScale(node.localScale() + triggerScaleV3);
}

}  // namespace Tessel
