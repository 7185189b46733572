#pragma once
// Sending one event to the receivers of its kind on an object, or on the nearest
// ancestor that has any.
//
//   ExecuteHierarchy(object, data, &IPointerClickHandler::OnPointerClick);

#include <vector>

#include "platform/engine/CallbackGuard.h"
#include "platform/engine/FrameProbe.h"
#include "platform/engine/SceneObject.h"

namespace engine::ui {

// The receivers of kind H on the object: its components that derive from H and are
// enabled on an object active in the hierarchy.
template <class H>
std::vector<H*> ReceiversOn(const SceneObject& object) {
    std::vector<H*> found;
    if (!object.activeInHierarchy())
        return found;
    for (const auto& component : object.components())
        if (auto* receiver = dynamic_cast<H*>(component.get());
            receiver && component->alive() && component->enabled())
            found.push_back(receiver);
    return found;
}

template <class H>
bool HasReceiver(const SceneObject& object) {
    return !ReceiversOn<H>(object).empty();
}

// Calls every receiver of kind H on the object; whether there was one. An exception a
// receiver throws is logged and the others still run.
template <class H, class D>
bool Execute(SceneObject* object, D& data, void (H::*method)(D&)) {
    if (!object || !object->alive())
        return false;
    const std::vector<H*> receivers = ReceiversOn<H>(*object);
    for (H* receiver : receivers) {
        auto& component = dynamic_cast<Component&>(*receiver);
        if (component.alive()) {
            ProbeSpan span(ProbeKind::UiEvent);
            detail::Guarded(component, "UI event", [&] { (receiver->*method)(data); });
        }
    }
    return !receivers.empty();
}

// The object itself or its nearest ancestor with a receiver of kind H; nullptr if none.
template <class H>
SceneObject* GetEventHandler(SceneObject* object) {
    for (Node* at = object ? &object->node() : nullptr; at; at = at->parent())
        if (HasReceiver<H>(at->sceneObject()))
            return &at->sceneObject();
    return nullptr;
}

// Sends the event to GetEventHandler<H>(object); returns the object that received it.
template <class H, class D>
SceneObject* ExecuteHierarchy(SceneObject* object, D& data, void (H::*method)(D&)) {
    SceneObject* handler = GetEventHandler<H>(object);
    if (handler)
        Execute(handler, data, method);
    return handler;
}

}  // namespace engine::ui
