// GameLauncher: scripts see it as a component (it offers nothing of its own).

#include "bridge/bindings/Registrations.h"
#include "core/GameLauncher.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

void BindGameLauncher(script::LuaState& state) {
    script::ClassBuilder<GameLauncher>(state, GameLauncher::kTypeName).Base<engine::Component>();
}

}  // namespace Tessel::bindings
