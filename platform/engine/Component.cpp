#include "platform/engine/Component.h"

#include <typeinfo>

#include "platform/engine/CallbackGuard.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/engine/RoutineScheduler.h"
#include "platform/engine/SceneObject.h"

namespace engine {

Component::Component() = default;

Component::~Component() {
    if (!routines_)
        return;
    auto& scheduler = detail::RoutineScheduler::Get();
    while (!routines_->empty()) {
        auto state = routines_->back();
        routines_->pop_back();
        state->owner = nullptr;
        scheduler.Stop(*state);
    }
}

void* Component::operator new(std::size_t size) {
    return ::operator new (size, std::align_val_t{64});
}

void Component::operator delete(void* memory) {
    ::operator delete (memory, std::align_val_t{64});
}

Component::RoutineList& Component::Routines() {
    if (!routines_)
        routines_ = std::make_unique<RoutineList>();
    return *routines_;
}

Node& Component::node() const {
    return sceneObject_->node();
}

void Component::Update() {
    usesPhaseMask_ &= ~(1u << kUpdate);
}

void Component::LateUpdate() {
    usesPhaseMask_ &= ~(1u << kLateUpdate);
}

void Component::FixedUpdate() {
    usesPhaseMask_ &= ~(1u << kFixedUpdate);
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled)
        return;
    enabled_ = enabled;
    if (!sceneObject_ || destroying_ || !sceneObject_->activeInHierarchy() || !awoken_)
        return;
    if (enabled)
        Engine::Get().Enable(this);
    else
        Engine::Get().Disable(this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && sceneObject_ && sceneObject_->activeInHierarchy() && alive();
}

RoutineHandle Component::StartRoutine(Routine routine) {
    if (!sceneObject_ || !sceneObject_->activeInHierarchy() || destroying_ || !alive()) {
        Log::Warning("Routine could not be started: the object '" +
                     (sceneObject_ ? sceneObject_->name() : name()) + "' is inactive");
        return {};
    }
    return detail::RoutineScheduler::Get().Start(*this, std::move(routine));
}

void Component::StopAllRoutines() {
    if (!routines_)
        return;
    auto routines = *routines_;
    for (const auto& state : routines)
        detail::RoutineScheduler::Get().Stop(*state);
}

std::string_view Component::TypeName() const {
    std::string_view registered = ComponentRegistry::NameOf(*this);
    return registered.empty() ? std::string_view(typeid(*this).name()) : registered;
}

namespace detail {

void LogEscapedException(const Component& component, std::string_view where,
                         std::string_view message) {
    std::string trace = "in ";
    trace.append(where).append(" of ").append(component.TypeName());
    if (component.sceneObject_)
        trace.append(" on '").append(component.sceneObject().name()).append("'");
    Log::Exception(message, trace);
}

}  // namespace detail
}  // namespace engine
