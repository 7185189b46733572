#pragma once
// A straight flight: each step faces the target and moves speed * frame time along the
// forward axis, the last step exactly onto the target.

#include "scriptui/ScriptedTrackComponent.h"

namespace Tessel {

class ScriptedTrackLine : public ScriptedTrackComponent {
  public:
    static constexpr const char* kTypeName = "Tessel.ScriptedTrackLine";
    std::string_view TypeName() const override { return kTypeName; }

  protected:
    engine::Routine Shoot() override;
};

}  // namespace Tessel
