/*
 * Registers the component with the engine under kTypeName, the name TypeName also returns.
 */
#include "bridge/ScriptedSeekerComponent.h"

#include "platform/engine/ComponentRegistry.h"

TESSEL_REGISTER_COMPONENT(ScriptedSeekerComponent, ScriptedSeekerComponent::kTypeName);

std::string_view ScriptedSeekerComponent::TypeName() const {
    return kTypeName;
}
