#pragma once
// A curving flight: each step faces the target, climbs 42 degrees above the direct line
// (about the local x axis) and moves speed * frame time along that raised forward axis,
// so the path bends toward the target and ends close to it.

#include "scriptui/ScriptedTrackComponent.h"

namespace Tessel {

class ScriptedTrackBullet : public ScriptedTrackComponent {
  public:
    static constexpr const char* kTypeName = "Tessel.ScriptedTrackBullet";
    std::string_view TypeName() const override { return kTypeName; }

    static constexpr float kClimbDegrees = -42.f;

  protected:
    engine::Routine Shoot() override;
};

}  // namespace Tessel
