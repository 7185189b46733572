#pragma once
// A flight along the cubic Bezier curve from where the flight begins (p1) through the
// control points p2 and p3 to the target. The flight lasts the straight-line distance
// divided by speed, whatever the curve's length; each step places the object at the
// curve point for the time used so far, facing along its direction of travel.

#include "scriptui/ScriptedTrackComponent.h"

namespace Tessel {

class ScriptedTrackBezier : public ScriptedTrackComponent {
  public:
    static constexpr const char* kTypeName = "Tessel.ScriptedTrackBezier";
    std::string_view TypeName() const override { return kTypeName; }

    engine::Vector3 p1;
    // Nothing sets the inner control points: they stay at the world origin.
    engine::Vector3 p2;
    engine::Vector3 p3;

    // Curve points for t (0 at the start, 1 at the end; not clamped), in 32-bit floats.
    static engine::Vector3 BezierPoint(float t, engine::Vector3 p1, engine::Vector3 p2);
    static engine::Vector3 BezierPoint(float t, engine::Vector3 p1, engine::Vector3 p2,
                                       engine::Vector3 p3);
    static engine::Vector3 BezierPoint(float t, engine::Vector3 p1, engine::Vector3 p2,
                                       engine::Vector3 p3, engine::Vector3 p4);

  protected:
    engine::Routine Shoot() override;
};

}  // namespace Tessel
