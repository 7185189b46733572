#pragma once
// The one component of the start scene. Its creation starts the launch routine, which
// over four frames adds the per-process services, reads the resource configuration and
// the script package, and finally adds the script host. Main thread only.

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

class GameLauncher : public engine::Component {
  public:
    static constexpr const char* kTypeName = "GameLauncher";
    static constexpr const char* kAudioObjectName = "AudioManager";

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void Awake() override;

  private:
    engine::Routine Launch();
    // Adds the services of the creation frame; false when one of them failed its
    // singleton check (a second launcher), which ends the launch there.
    bool AddServices();
};
