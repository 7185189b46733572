// The flight-path components: Tessel.ScriptedTrackComponent and its three path kinds.

#include "bridge/bindings/Registrations.h"
#include "platform/assets/Instantiate.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Node.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/Binding.h"
#include "platform/script/ValueTypes.h"
#include "scriptui/ScriptedTrackBezier.h"
#include "scriptui/ScriptedTrackBullet.h"
#include "scriptui/ScriptedTrackLine.h"

namespace Tessel::bindings {

namespace {

using engine::Component;
using engine::Node;
using engine::SceneObject;
using engine::Vector3;
using Track = ScriptedTrackComponent;

SceneObject* ObjectOf(Node* node) {
    return node ? &node->sceneObject() : nullptr;
}

}  // namespace

void BindTracks(script::LuaState& state) {
    engine::ComponentRegistry::Register<Track>(Track::kTypeName);
    engine::ComponentRegistry::Register<ScriptedTrackLine>(ScriptedTrackLine::kTypeName);
    engine::ComponentRegistry::Register<ScriptedTrackBullet>(ScriptedTrackBullet::kTypeName);
    engine::ComponentRegistry::Register<ScriptedTrackBezier>(ScriptedTrackBezier::kTypeName);
    // A copied object flies at its source's speed (the finish handle is not copied).
    engine::ComponentCopiers::Register<Track>(
        [](const Track& source, Track& copy, const engine::CopyMap&) {
            copy.speed = source.speed;
        });

    // What scripts read of a finish handle: its function, its table and whether it is armed.
    script::ClassBuilder<CS2LuaCallbackHandle>(state, "Tessel.CS2LuaCallbackHandle")
        .ReadOnly<&CS2LuaCallbackHandle::luaHandle>("luaHandle")
        .ReadOnly<&CS2LuaCallbackHandle::luaTarger>("luaTarger")
        .Method<&CS2LuaCallbackHandle::IsAlive>("IsAlive");

    // A target is a point, a scene object, a component or a node (a transform).
    script::ClassBuilder<Track>(state, Track::kTypeName)
        .Base<ScriptedComponent>()
        .Method(
            "SetFinishLuaHandle",
            [](Track& self, script::LuaFunction f) { self.SetFinishLuaHandle(std::move(f), {}); },
            [](Track& self, script::LuaFunction f, script::LuaTable table) {
                self.SetFinishLuaHandle(std::move(f), std::move(table));
            })
        .Params({"pFunc", "pTable"})
        .Doc("Calls pFunc (with pTable first) when the flight arrives.")
        .Method(
            "Play", [](Track& self, Vector3 to) { self.Play(to); },
            [](Track& self, SceneObject* to) { self.Play(to); },
            [](Track& self, Component* to) { self.Play(to); },
            [](Track& self, Node* to) { self.Play(ObjectOf(to)); },
            [](Track& self, Vector3 to, Vector3 from) { self.Play(to, from); },
            [](Track& self, SceneObject* to, SceneObject* from) { self.Play(to, from); },
            [](Track& self, Component* to, Component* from) { self.Play(to, from); },
            [](Track& self, Node* to, Node* from) { self.Play(ObjectOf(to), ObjectOf(from)); })
        .Params({"pTo", "pFrom"})
        .Doc("Flies the object to a point, object or node (from another when given).")
        .Field<&Track::speed>("speed")
        .Doc("Flight speed in units per second.")
        // Read: a copy of the finish handle (function and table). Written back, both are
        // kept; a plain function sets a handle without a table.
        .Property(
            "callBackHandle", [](const Track& self) { return self.callBackHandle; },
            [](Track& self, const CS2LuaCallbackHandle& handle) {
                self.callBackHandle.SetLuaHandle(handle.luaHandle(), handle.luaTarger());
            },
            [](Track& self, script::LuaFunction f) {
                self.callBackHandle.SetLuaHandle(std::move(f));
            });

    script::ClassBuilder<ScriptedTrackLine>(state, ScriptedTrackLine::kTypeName).Base<Track>();
    script::ClassBuilder<ScriptedTrackBullet>(state, ScriptedTrackBullet::kTypeName).Base<Track>();

    using Bezier = ScriptedTrackBezier;
    script::ClassBuilder<Bezier>(state, Bezier::kTypeName)
        .Base<Track>()
        .Method(
            "BezierPoint",
            [](Bezier&, float t, Vector3 p1, Vector3 p2) { return Bezier::BezierPoint(t, p1, p2); },
            [](Bezier&, float t, Vector3 p1, Vector3 p2, Vector3 p3) {
                return Bezier::BezierPoint(t, p1, p2, p3);
            },
            [](Bezier&, float t, Vector3 p1, Vector3 p2, Vector3 p3, Vector3 p4) {
                return Bezier::BezierPoint(t, p1, p2, p3, p4);
            })
        .Params({"t", "p1", "p2", "p3", "p4"})
        .Doc("The point at t (0 to 1) of the curve through the control points.");
}

}  // namespace Tessel::bindings
