#include "scriptui/ScriptedTrackComponent.h"

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/FrameProbe.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/RectTransform.h"

TESSEL_REGISTER_COMPONENT(Tessel::ScriptedTrackComponent,
                          Tessel::ScriptedTrackComponent::kTypeName);

namespace Tessel {

namespace {

const engine::Node* NodeOf(const engine::Component* component) {
    return engine::IsAlive(component) ? &component->node() : nullptr;
}

const engine::Node* NodeOf(const engine::SceneObject* object) {
    return engine::IsAlive(object) ? &object->node() : nullptr;
}

}  // namespace

void ScriptedTrackComponent::SetFinishLuaHandle(script::LuaFunction pFunc,
                                                script::LuaTable pTable) {
    callBackHandle.SetLuaHandle(std::move(pFunc), std::move(pTable));
}

void ScriptedTrackComponent::Play(engine::Vector3 pTo) {
    Fly(nullptr, pTo);
}

void ScriptedTrackComponent::Play(const engine::Component* pTo) {
    if (const engine::Node* to = NodeOf(pTo))
        Fly(nullptr, to->position());
}

void ScriptedTrackComponent::Play(const engine::SceneObject* pTo) {
    if (const engine::Node* to = NodeOf(pTo))
        Fly(nullptr, to->position());
}

void ScriptedTrackComponent::Play(engine::Vector3 pTo, engine::Vector3 pFrom) {
    Fly(&pFrom, pTo);
}

void ScriptedTrackComponent::Play(const engine::Component* pTo, const engine::Component* pFrom) {
    PlayBetween(NodeOf(pTo), NodeOf(pFrom));
}

void ScriptedTrackComponent::Play(const engine::SceneObject* pTo,
                                  const engine::SceneObject* pFrom) {
    PlayBetween(NodeOf(pTo), NodeOf(pFrom));
}

void ScriptedTrackComponent::PlayBetween(const engine::Node* to, const engine::Node* from) {
    if (!to || !from)
        return;
    const engine::Vector3 start = from->position();
    Fly(&start, to->position());
}

void ScriptedTrackComponent::Fly(const engine::Vector3* from, engine::Vector3 to) {
    if (from)
        node().SetPosition(*from);
    targetPos = to;
    move = true;
    StartRoutine(Shoot());
}

engine::Routine ScriptedTrackComponent::Shoot() {
    co_await engine::NextFrame{};
}

void ScriptedTrackComponent::OnDestroy() {
    callBackHandle.Dispose();
    ScriptedComponent::OnDestroy();
}

void ScriptedTrackComponent::Face(engine::Node& node, engine::Vector3 point) {
    if (engine::ui::PlacingRect(node))
        return;  // a UI element flies upright: a forward axis along the screen would turn it
                 // edge-on
    const engine::Vector3 direction = point - node.position();
    if (direction.sqrMagnitude() > 0.f)
        node.SetRotation(engine::Quaternion::LookRotation(direction, engine::Vector3::Up()));
}

bool ScriptedTrackComponent::FinishedStep() const {
    if (move)
        return false;
    engine::ProbeSpan span(engine::ProbeKind::Flight);
    callBackHandle.Call();
    return true;
}

}  // namespace Tessel
