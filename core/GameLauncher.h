#pragma once
// The one component of the start scene. Its creation starts the launch routine, which
// over four frames adds the per-process services, reads the resource configuration and
// the script package, and finally adds the script host. Main thread only.

#include <string_view>

#include "platform/engine/Component.h"
#include "platform/engine/Routine.h"

namespace Tessel {
class LuaScriptLoad;
}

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
    // False (logged) when neither the package nor the search directories hold the entry
    // script, which ends the launch before the host.
    static bool HasEntryScript(Tessel::LuaScriptLoad& loader);
};
