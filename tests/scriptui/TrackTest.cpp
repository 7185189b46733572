// The flight paths as scripts drive them: step counts, start forms, the three path
// shapes, finish calls and what ends a flight without one.

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "scriptui/ScriptedTrackBezier.h"
#include "scriptui/ScriptedTrackBullet.h"
#include "scriptui/ScriptedTrackLine.h"
#include "tests/scriptui/ScriptUiFixture.h"

namespace Tessel::testing {
namespace {

using engine::SceneObject;
using engine::Vector3;

constexpr float kTolerance = 1e-4f;

void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A flying object "coin" with the track `kind` known to scripts as `track`, whose finish
// function counts its calls in `finished` (with its table as `receiver`).
class TrackTest : public ScriptUiTest {
  protected:
    SceneObject* Coin(const std::string& kind, float speed) {
        Lua("coin = Engine.SceneObject.New('coin'); track = coin:AddComponent(Tessel." + kind +
            "); track.speed = " + std::to_string(speed) +
            "; finished = 0; owner = {}; "
            "track:SetFinishLuaHandle(function(self) finished = finished + 1; receiver = self end, "
            "owner)");
        // Play's own step uses the frame time of the frame it runs in.
        Frame(kStep);
        return SceneObject::Find("coin");
    }
    int Finished() { return G<int>("finished"); }
    // Removes what a case of a table made, keeping the host.
    void Clear() {
        Lua("for _, n in ipairs({'coin', 'from', 'to'}) do local o = Engine.SceneObject.Find(n); "
            "if o then Engine.SceneObject.DestroyImmediate(o) end end");
    }

    static constexpr float kStep = 0.1f;
};

TEST_F(TrackTest, ALineOfTenUnitsAtSpeedFiveArrivesInStepTwentyAndFinishesInStepTwentyOne) {
    SceneObject* coin = Coin("ScriptedTrackLine", 5.f);
    Lua("track:Play(Vector3.New(0, 0, 10))");  // step 1
    ExpectNear(coin->node().position(), {0, 0, 0.5f});
    for (int step = 2; step <= 19; ++step)
        Frame(kStep);
    EXPECT_GT(Vector3::Distance(coin->node().position(), {0, 0, 10}), 0.1f);
    Frame(kStep);  // step 20
    EXPECT_EQ(coin->node().position(), (Vector3{0, 0, 10}));
    EXPECT_EQ(Finished(), 0);
    Frame(kStep);  // step 21
    EXPECT_EQ(Finished(), 1);
    EXPECT_TRUE(Eval<bool>("receiver == owner"));
    Frame(kStep);
    EXPECT_EQ(Finished(), 1) << "one flight, one call";
}

TEST_F(TrackTest, PlayFromStartsOnTheGivenStartAndEndsOnTheTarget) {
    struct Case {
        const char* name;
        const char* setup;
        const char* play;
    };
    const Case cases[] = {
        {"objects", "from = Engine.SceneObject.New('from'); to = Engine.SceneObject.New('to')",
         "track:Play(to, from)"},
        {"components", "from = Engine.SceneObject.New('from'); to = Engine.SceneObject.New('to')",
         "track:Play(to:AddComponent(ScriptedComponent), "
         "from:AddComponent(ScriptedComponent))"},
        {"nodes", "from = Engine.SceneObject.New('from'); to = Engine.SceneObject.New('to')",
         "track:Play(to.transform, from.transform)"},
        {"points", "", "track:Play(Vector3.New(4, 0, 3), Vector3.New(-2, 1, 0))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* coin = Coin("ScriptedTrackLine", 1000.f);
        if (*c.setup) {
            Lua(c.setup);
            SceneObject::Find("from")->node().SetPosition({-2, 1, 0});
            SceneObject::Find("to")->node().SetPosition({4, 0, 3});
        }
        coin->node().SetPosition({50, 50, 50});
        Lua(c.play);
        // The first step already covers the whole way at this speed.
        ExpectNear(coin->node().position(), {4, 0, 3});
        Frame(kStep);
        EXPECT_EQ(Finished(), 1);
        Clear();
    }
}

TEST_F(TrackTest, PlayWithAnObjectTargetStartsWhereTheObjectIs) {
    SceneObject* coin = Coin("ScriptedTrackLine", 1.f);
    coin->node().SetPosition({0, 0, 1});
    Lua("to = Engine.SceneObject.New('to'); to.transform.position = Vector3.New(0, 0, 3); "
        "track:Play(to)");
    ExpectNear(coin->node().position(), {0, 0, 1.1f});
}

TEST_F(TrackTest, TheBezierFlightLastsTheStraightDistanceOverSpeedAndPassesTheMidpoint) {
    SceneObject* coin = Coin("ScriptedTrackBezier", 1.f);
    const Vector3 start{1, 2, 0}, target{1, 2, 3};  // 3 units apart: 3 s of flight
    coin->node().SetPosition(start);
    Lua("track:Play(Vector3.New(1, 2, 3))");  // step 1: 0.1 s used
    for (int step = 2; step <= 15; ++step)
        Frame(kStep);
    // t = 0.5 with both inner control points at the world origin.
    ExpectNear(coin->node().position(), (start + target) * 0.125f);
    // The steps until the frame times add up to 3 s in 32-bit floats, then one more.
    int landing = 0;
    for (float used = 0.f; used < 3.f; used += kStep)
        ++landing;
    for (int step = 16; step <= landing; ++step)
        Frame(kStep);
    EXPECT_EQ(coin->node().position(), target);
    EXPECT_EQ(Finished(), 0);
    Frame(kStep);
    EXPECT_EQ(Finished(), 1);
}

TEST_F(TrackTest, BezierPointForms) {
    using B = ScriptedTrackBezier;
    const Vector3 a{1, 2, 3}, b{5, -2, 7}, c{-4, 0, 1}, d{2, 2, 2};
    ExpectNear(B::BezierPoint(0.5f, a, b), {3, 0, 5});
    ExpectNear(B::BezierPoint(0.f, a, b, c), a);
    ExpectNear(B::BezierPoint(1.f, a, b, c), c);
    ExpectNear(B::BezierPoint(0.5f, a, b, c), a * 0.25f + b * 0.5f + c * 0.25f);
    ExpectNear(B::BezierPoint(0.5f, a, b, c, d), a * 0.125f + b * 0.375f + c * 0.375f + d * 0.125f);
    ExpectNear(B::BezierPoint(2.f, a, b), b * 2.f - a);  // t is not clamped
    // Scripts reach the same forms on a Bezier track.
    Coin("ScriptedTrackBezier", 1.f);
    Lua("mid = track:BezierPoint(0.5, Vector3.New(0, 0, 0), Vector3.New(2, 4, 6))");
    EXPECT_FLOAT_EQ(Eval<float>("mid.y"), 2.f);
}

TEST_F(TrackTest, TheBulletClimbsOffTheDirectLineAndEndsNearTheTarget) {
    SceneObject* coin = Coin("ScriptedTrackBullet", 5.f);
    const Vector3 target{0, 0, 10};
    Lua("track:Play(Vector3.New(0, 0, 10))");
    float highest = coin->node().position().y;
    int steps = 1;
    while (Finished() == 0 && steps < 500) {
        Frame(kStep);
        highest = std::max(highest, coin->node().position().y);
        ++steps;
    }
    EXPECT_EQ(Finished(), 1);
    EXPECT_GT(highest, 1.f) << "the path curves above the straight line";
    EXPECT_LT(Vector3::Distance(coin->node().position(), target), 5.f * kStep);
}

TEST_F(TrackTest, ABulletOnItsTargetNeitherTurnsNorMovesAndFinishes) {
    SceneObject* coin = Coin("ScriptedTrackBullet", 5.f);
    coin->node().SetPosition({1, 2, 3});
    const engine::Quaternion turned = engine::Quaternion::Euler(0, 30, 0);
    coin->node().SetRotation(turned);
    Lua("track:Play(Vector3.New(1, 2, 3))");
    EXPECT_EQ(coin->node().position(), (Vector3{1, 2, 3}));
    EXPECT_LT(engine::Quaternion::Angle(coin->node().rotation(), turned), 1e-3f);
    Frame(kStep);
    EXPECT_EQ(Finished(), 1);
}

TEST_F(TrackTest, TwoFlightsAtOnceCallTheFinishFunctionTwice) {
    Coin("ScriptedTrackLine", 5.f);
    Lua("track:Play(Vector3.New(0, 0, 2)); track:Play(Vector3.New(0, 0, 2))");
    for (int i = 0; i < 10; ++i)
        Frame(kStep);
    EXPECT_EQ(Finished(), 2);
}

TEST_F(TrackTest, DestroyingTheObjectOrSpeedZeroMeansNoFinishCall) {
    struct Case {
        const char* name;
        const char* kind;
        float speed;
        const char* afterPlay;
    };
    const Case cases[] = {
        {"destroyed line", "ScriptedTrackLine", 5.f, "Engine.SceneObject.Destroy(coin)"},
        {"destroyed bezier", "ScriptedTrackBezier", 5.f, "Engine.SceneObject.Destroy(coin)"},
        {"line at speed 0", "ScriptedTrackLine", 0.f, ""},
        {"bullet at speed 0", "ScriptedTrackBullet", 0.f, ""},
        {"bezier at speed 0", "ScriptedTrackBezier", 0.f, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* coin = Coin(c.kind, c.speed);
        Lua("track:Play(Vector3.New(0, 0, 1))");
        Lua(c.afterPlay);
        for (int i = 0; i < 30; ++i)
            Frame(kStep);
        EXPECT_EQ(Finished(), 0);
        if (c.speed == 0.f) {
            EXPECT_EQ(coin->node().position(), Vector3::Zero()) << "stays at its start";
        }
        Clear();
    }
}

TEST_F(TrackTest, ABezierOfNoLengthAtSpeedZeroStaysPut) {
    SceneObject* coin = Coin("ScriptedTrackBezier", 0.f);
    coin->node().SetPosition({1, 1, 1});
    Lua("track:Play(Vector3.New(1, 1, 1))");
    Frame(kStep);
    EXPECT_EQ(coin->node().position(), (Vector3{1, 1, 1}));
    EXPECT_EQ(Finished(), 0);
}

TEST_F(TrackTest, AnErrorInTheFinishFunctionIsLoggedAndTheHandleStays) {
    Coin("ScriptedTrackLine", 100.f);
    Lua("track:SetFinishLuaHandle(function() finished = finished + 1; error('boom') end)");
    Lua("track:Play(Vector3.New(0, 0, 1))");
    Frame(kStep);
    Lua("track:Play(Vector3.New(0, 0, 2))");
    Frame(kStep);
    EXPECT_EQ(Finished(), 2);
    EXPECT_TRUE(Eval<bool>("track.callBackHandle ~= nil"));
}

// The finish handle read and written back by scripts keeps its table; a plain function
// written sets a handle without one; nil disarms it.
TEST_F(TrackTest, TheFinishHandleReadAndWrittenBackKeepsItsTable) {
    struct Case {
        const char* write;
        int finished;
        const char* receiver;  // what the finish function got as its first argument
    };
    const Case cases[] = {
        {"track.callBackHandle = track.callBackHandle", 1, "owner"},
        {"local h = track.callBackHandle; track:SetFinishLuaHandle(nil); "
         "track.callBackHandle = h",
         1, "owner"},
        {"track.callBackHandle = track.callBackHandle.luaHandle", 1, "nil"},
        {"track.callBackHandle = nil", 0, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.write);
        Coin("ScriptedTrackLine", 100.f);
        Lua("receiver = 'none'");
        Lua(c.write);
        Lua("track:Play(Vector3.New(0, 0, 1))");
        Frame(kStep);
        EXPECT_EQ(Finished(), c.finished);
        EXPECT_EQ(Eval<std::string>(
                      "receiver == owner and 'owner' or receiver == nil and 'nil' or receiver"),
                  c.receiver);
        EXPECT_EQ(Eval<bool>("track.callBackHandle:IsAlive()"), c.finished == 1);
        Clear();
    }
}

}  // namespace
}  // namespace Tessel::testing
