#include "scriptui/ScriptedTrackBezier.h"

#include <limits>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Node.h"
#include "platform/engine/Time.h"

TESSEL_REGISTER_COMPONENT(Tessel::ScriptedTrackBezier, Tessel::ScriptedTrackBezier::kTypeName);

namespace Tessel {

using engine::Vector3;

Vector3 ScriptedTrackBezier::BezierPoint(float t, Vector3 p1, Vector3 p2) {
    const float u = 1.f - t;
    return u * p1 + t * p2;
}

Vector3 ScriptedTrackBezier::BezierPoint(float t, Vector3 p1, Vector3 p2, Vector3 p3) {
    const float u = 1.f - t;
    return u * u * p1 + 2.f * u * t * p2 + t * t * p3;
}

Vector3 ScriptedTrackBezier::BezierPoint(float t, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4) {
    const float u = 1.f - t;
    return u * u * u * p1 + 3.f * u * u * t * p2 + 3.f * u * t * t * p3 + t * t * t * p4;
}

engine::Routine ScriptedTrackBezier::Shoot() {
    engine::Node& self = node();
    p1 = self.position();
    float usedTime = 0.f;
    // At speed 0 the flight never ends and stays at its start; the division alone would
    // give 0/0 for a flight of no length and put the object at an undefined place.
    const float needTime = speed == 0.f ? std::numeric_limits<float>::infinity()
                                        : Vector3::Distance(p1, targetPos) / speed;
    while (!FinishedStep()) {
        Face(self, targetPos);
        usedTime += engine::Time::deltaTime();
        float t = usedTime / needTime;
        if (usedTime >= needTime) {
            move = false;
            t = 1.f;
        }
        const Vector3 point = BezierPoint(t, p1, p2, p3, targetPos);
        Face(self, point);
        self.SetPosition(point);
        co_await engine::NextFrame{};
    }
}

}  // namespace Tessel
