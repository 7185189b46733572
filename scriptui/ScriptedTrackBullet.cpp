#include "scriptui/ScriptedTrackBullet.h"

#include <algorithm>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"

TESSEL_REGISTER_COMPONENT(Tessel::ScriptedTrackBullet, Tessel::ScriptedTrackBullet::kTypeName);

namespace Tessel {

engine::Routine ScriptedTrackBullet::Shoot() {
    while (!FinishedStep()) {
        engine::Node& self = node();
        const float distance = engine::Vector3::Distance(self.position(), targetPos);
        const float step = speed * engine::Time::deltaTime();
        if (distance <= step)
            move = false;
        if (distance > 0.f) {
            Face(self, targetPos);
            self.SetRotation(self.rotation() * engine::Quaternion::AngleAxis(
                                                   kClimbDegrees, engine::Vector3::Right()));
            self.SetPosition(self.position() + self.forward() * std::min(step, distance));
        }
        co_await engine::NextFrame{};
    }
}

}  // namespace Tessel
