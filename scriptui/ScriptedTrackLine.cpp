#include "scriptui/ScriptedTrackLine.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"

TESSEL_REGISTER_COMPONENT(Tessel::ScriptedTrackLine, Tessel::ScriptedTrackLine::kTypeName);

namespace Tessel {

engine::Routine ScriptedTrackLine::Shoot() {
    while (!FinishedStep()) {
        engine::Node& self = node();
        Face(self, targetPos);
        const float distance = engine::Vector3::Distance(self.position(), targetPos);
        const float step = speed * engine::Time::deltaTime();
        if (distance <= step)
            move = false;
        self.SetPosition(self.position() + self.forward() * std::min(step, distance));
        co_await engine::NextFrame{};
    }
}

}  // namespace Tessel
