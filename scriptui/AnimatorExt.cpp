/*
 * Looks up, by clip name, the length of the replacement clip in an animator's override controller.
 */
#include "scriptui/AnimatorExt.h"

#include <vector>

#include "core/TesselDebug.h"
#include "platform/engine/SceneObject.h"

namespace Tessel {

float AnimatorExt::GetClipLength(const engine::Animator* animator, const std::string& clip) {
    if (!engine::IsAlive(animator) || clip.empty())
        return 0.f;
    // The cast gives null both for no controller and for one of another kind, so either case
    // returns 0.
    const auto* controller = dynamic_cast<const engine::AnimatorOverrideController*>(
        animator->runtimeAnimatorController());
    if (!controller)
        return 0.f;
    std::vector<engine::AnimatorOverrideController::Override> overrides;
    controller->GetOverrides(overrides);
    if (overrides.empty())
        return 0.f;
    for (const auto& [replaced, overriding] : overrides) {
        // The first entry with the name decides, even if its replacement is missing; later entries
        // are not looked at.
        if (!replaced || replaced->name() != clip)
            continue;
        if (!overriding) {
            TesselDebug::LogError("[Error] overrideClip is null !  -> clip:" + clip +
                                  " | SceneObjectName:" + animator->sceneObject().name());
            return 0.f;
        }
        return overriding->length();
    }
    return 0.f;
}

}  // namespace Tessel
