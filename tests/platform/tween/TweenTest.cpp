#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/Time.h"
#include "platform/tween/Tweens.h"
#include "tests/platform/engine/EngineFixture.h"

namespace {

using engine::SceneObject;
using engine::Vector3;
using ::testing::ElementsAre;
namespace tween = engine::tween;

class TweenTest : public enginetest::EngineTest {
  protected:
    // A float tweened from 0 to 1 over 1 s; frames of `step` seconds.
    std::shared_ptr<tween::Tween> Value(float& value, float end = 1.f, float duration = 1.f) {
        return tween::To([&value] { return value; }, [&value](float v) { value = v; }, end,
                         duration);
    }
    static void Frames(int count, float step) { Tick(count, step); }
};

struct EaseCase {
    tween::Ease ease;
    float mid;  // the value at half time
};

TEST(Ease, EveryEaseStartsAtZeroEndsAtOneAndPassesItsMidpoint) {
    const std::vector<EaseCase> cases = {
        {tween::Ease::Linear, 0.5f},          {tween::Ease::InSine, 0.29289f},
        {tween::Ease::OutSine, 0.70711f},     {tween::Ease::InOutSine, 0.5f},
        {tween::Ease::InQuad, 0.25f},         {tween::Ease::OutQuad, 0.75f},
        {tween::Ease::InOutQuad, 0.5f},       {tween::Ease::InCubic, 0.125f},
        {tween::Ease::OutCubic, 0.875f},      {tween::Ease::InOutCubic, 0.5f},
        {tween::Ease::InQuart, 0.0625f},      {tween::Ease::OutQuart, 0.9375f},
        {tween::Ease::InOutQuart, 0.5f},      {tween::Ease::InQuint, 0.03125f},
        {tween::Ease::OutQuint, 0.96875f},    {tween::Ease::InOutQuint, 0.5f},
        {tween::Ease::InExpo, 0.03125f},      {tween::Ease::OutExpo, 0.96875f},
        {tween::Ease::InOutExpo, 0.5f},       {tween::Ease::InCirc, 0.13397f},
        {tween::Ease::OutCirc, 0.86603f},     {tween::Ease::InOutCirc, 0.5f},
        {tween::Ease::InBack, -0.08770f},     {tween::Ease::OutBack, 1.08770f},
        {tween::Ease::InOutBack, 0.5f},       {tween::Ease::InElastic, -0.015625f},
        {tween::Ease::OutElastic, 1.015625f}, {tween::Ease::InOutElastic, 0.5f},
        {tween::Ease::InBounce, 0.23438f},    {tween::Ease::OutBounce, 0.76563f},
        {tween::Ease::InOutBounce, 0.5f},
    };
    ASSERT_EQ(static_cast<int>(cases.size()), tween::kEaseCount);
    for (const EaseCase& c : cases) {
        SCOPED_TRACE(std::string(tween::NameOf(c.ease)));
        EXPECT_NEAR(tween::Evaluate(c.ease, 0.f), 0.f, 1e-6f);
        EXPECT_NEAR(tween::Evaluate(c.ease, 1.f), 1.f, 1e-6f);
        EXPECT_NEAR(tween::Evaluate(c.ease, 0.5f), c.mid, 1e-4f);
        tween::Ease named;
        ASSERT_TRUE(tween::EaseFromName(tween::NameOf(c.ease), named));
        EXPECT_EQ(named, c.ease);
    }
}

TEST_F(TweenTest, RunsFromTheNextFrameInScaledTimeAndCompletesOnce) {
    float value = 0.f;
    int completions = 0;
    auto t = Value(value);
    t->SetEase(tween::Ease::Linear).SetDelay(0.5f).OnComplete([&] { ++completions; });
    Frames(1, 0.25f);  // the frame that made it: it has not moved
    EXPECT_EQ(value, 0.f);
    Frames(3, 0.25f);  // delay over, a quarter in
    EXPECT_FLOAT_EQ(value, 0.25f);
    engine::Time::SetTimeScale(0.5f);
    Frames(2, 0.25f);  // a quarter more in game time
    engine::Time::SetTimeScale(1.f);
    EXPECT_FLOAT_EQ(value, 0.5f);
    Frames(4, 0.25f);
    EXPECT_FLOAT_EQ(value, 1.f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t->isPlaying());
    EXPECT_TRUE(t->isComplete());
}

TEST_F(TweenTest, UnscaledTweensIgnoreTheTimeScale) {
    float value = 0.f;
    Value(value)->SetEase(tween::Ease::Linear).SetUpdate(true);
    engine::Time::SetTimeScale(0.f);
    Frames(3, 0.25f);
    engine::Time::SetTimeScale(1.f);
    EXPECT_FLOAT_EQ(value, 0.5f);
}

struct LoopCase {
    const char* name;
    int loops;
    tween::LoopType type;
    std::vector<float> expected;  // after each 0.5 s frame from the first moving one
};

TEST_F(TweenTest, LoopsRestartOrGoBackAndForth) {
    const std::vector<LoopCase> cases = {
        {"restartTwice", 2, tween::LoopType::Restart, {0.5f, 0.f, 0.5f, 1.f, 1.f}},
        {"yoyoTwice", 2, tween::LoopType::Yoyo, {0.5f, 1.f, 0.5f, 0.f, 0.f}},
        {"yoyoThrice", 3, tween::LoopType::Yoyo, {0.5f, 1.f, 0.5f, 0.f, 0.5f, 1.f, 1.f}},
        {"endless", -1, tween::LoopType::Restart, {0.5f, 0.f, 0.5f, 0.f, 0.5f, 0.f, 0.5f}},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Engine::Get().Reset();
        float value = 0.f;
        int completions = 0;
        auto t = Value(value);
        t->SetEase(tween::Ease::Linear).SetLoops(c.loops, c.type).OnComplete([&] {
            ++completions;
        });
        Frames(1, 0.f);
        std::vector<float> seen;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            Frames(1, 0.5f);
            seen.push_back(value);
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(completions, c.loops < 0 ? 0 : 1);
        EXPECT_EQ(t->isPlaying(), c.loops < 0);
    }
}

TEST_F(TweenTest, RotationBeyond360KeepsEveryTurn) {
    SceneObject* spinner = SceneObject::Create("spinner");
    auto t = tween::DOLocalRotate(spinner->node(), {0.f, 0.f, 720.f}, 2.f,
                                  tween::RotateMode::FastBeyond360);
    t->SetEase(tween::Ease::Linear);
    Frames(1, 0.f);
    std::vector<float> angles;
    for (int i = 0; i < 8; ++i) {
        Frames(1, 0.25f);
        angles.push_back(std::round(spinner->node().localEulerAngles().z));
    }
    // Two whole turns in 90° steps; a shortest-way rotation to 720° would not move.
    EXPECT_THAT(angles, ElementsAre(90.f, 180.f, 270.f, 0.f, 90.f, 180.f, 270.f, 0.f));

    SceneObject* other = SceneObject::Create("other");
    tween::DOLocalRotate(other->node(), {0.f, 0.f, 720.f}, 1.f, tween::RotateMode::Fast);
    Frames(3, 0.25f);
    EXPECT_NEAR(
        engine::Quaternion::Angle(other->node().localRotation(), engine::Quaternion::Identity()),
        0.f, 1e-3f);
}

TEST_F(TweenTest, NodeTweensMoveAndScale) {
    SceneObject* object = SceneObject::Create("thing");
    object->node().SetLocalPosition({1.f, 0.f, 0.f});
    tween::DOLocalMove(object->node(), {3.f, 0.f, 0.f}, 1.f)->SetEase(tween::Ease::Linear);
    tween::DOScale(object->node(), {2.f, 2.f, 2.f}, 1.f)->SetEase(tween::Ease::Linear);
    Frames(1, 0.f);
    Frames(1, 0.5f);
    EXPECT_EQ(object->node().localPosition(), (Vector3{2.f, 0.f, 0.f}));
    EXPECT_EQ(object->node().localScale(), (Vector3{1.5f, 1.5f, 1.5f}));
}

TEST_F(TweenTest, KillStopsWithoutTheCallbackUnlessAskedToComplete) {
    float a = 0.f, b = 0.f;
    int completions = 0;
    auto killed = Value(a);
    killed->OnComplete([&] { ++completions; });
    auto completed = Value(b);
    completed->OnComplete([&] { ++completions; });
    Frames(2, 0.25f);
    killed->Kill();
    completed->Kill(true);
    const float stopped = a;
    Frames(8, 0.25f);
    EXPECT_EQ(a, stopped);
    EXPECT_EQ(b, 1.f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(killed->isPlaying());
    EXPECT_EQ(tween::TweenManager::Get().runningCount(), 0u);
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedStopsQuietly) {
    SceneObject* object = SceneObject::Create("doomed");
    int completions = 0;
    auto t = tween::DOLocalMove(object->node(), {5.f, 0.f, 0.f}, 1.f);
    t->OnComplete([&] { ++completions; });
    Frames(2, 0.25f);
    engine::Engine::Destroy(object);
    Frames(8, 0.25f);
    EXPECT_FALSE(t->isPlaying());
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(LinesOf(engine::LogSeverity::Error).empty());
    EXPECT_TRUE(LinesOf(engine::LogSeverity::Exception).empty());
}

TEST_F(TweenTest, SequencesPlaceTweensAndCallbacksOnOneTimeline) {
    float x = 0.f, y = 0.f;
    std::vector<std::string> calls;
    auto seq = tween::MakeSequence();
    seq->Append(Value(x, 1.f, 1.f)->SetEase(tween::Ease::Linear).shared_from_this());
    seq->Join(Value(y, 2.f, 2.f)->SetEase(tween::Ease::Linear).shared_from_this());
    seq->AppendCallback([&] { calls.push_back("end of y at 2"); });
    seq->InsertCallback(0.5f, [&] { calls.push_back("at 0.5"); });
    seq->InsertCallback(0.5f, [&] { calls.push_back("also at 0.5"); });
    seq->InsertCallback(0.f, [&] { calls.push_back("at 0"); });
    seq->AppendInterval(1.f);
    seq->OnComplete([&] { calls.push_back("done"); });
    EXPECT_FLOAT_EQ(seq->duration(), 3.f);
    Frames(1, 0.f);
    Frames(1, 0.75f);
    EXPECT_FLOAT_EQ(x, 0.75f);
    EXPECT_FLOAT_EQ(y, 0.75f);
    EXPECT_THAT(calls, ElementsAre("at 0", "at 0.5", "also at 0.5"));
    Frames(1, 5.f);  // one long frame across the rest
    EXPECT_FLOAT_EQ(x, 1.f);
    EXPECT_FLOAT_EQ(y, 2.f);
    EXPECT_THAT(calls, ElementsAre("at 0", "at 0.5", "also at 0.5", "end of y at 2", "done"));
}

TEST_F(TweenTest, AppendedTweensStartFromWhereTheOneBeforeLeftTheValue) {
    float x = 0.f;
    auto seq = tween::MakeSequence();
    seq->Append(Value(x, 10.f, 1.f)->SetEase(tween::Ease::Linear).shared_from_this());
    seq->Append(Value(x, 20.f, 1.f)->SetEase(tween::Ease::Linear).shared_from_this());
    Frames(1, 0.f);
    Frames(3, 0.5f);
    EXPECT_FLOAT_EQ(x, 15.f);
}

TEST_F(TweenTest, LoopingSequenceRunsItsCallbacksEveryLoop) {
    std::vector<int> calls;
    auto seq = tween::MakeSequence();
    seq->AppendInterval(1.f);
    seq->InsertCallback(0.5f, [&] { calls.push_back(seq->completedLoops()); });
    seq->SetLoops(3);
    Frames(1, 0.f);
    Frames(7, 0.5f);
    EXPECT_THAT(calls, ElementsAre(0, 1, 2));
}

TEST_F(TweenTest, KillingASequenceKillsItsTweensAndACallbackMayKillIt) {
    float x = 0.f;
    std::vector<std::string> calls;
    auto seq = tween::MakeSequence();
    auto inner = Value(x, 1.f, 2.f);
    seq->Append(inner);
    seq->InsertCallback(0.5f, [&] {
        calls.push_back("kill");
        seq->Kill();
    });
    seq->InsertCallback(0.5f, [&] { calls.push_back("after kill"); });
    Frames(1, 0.f);
    Frames(2, 0.5f);
    EXPECT_THAT(calls, ElementsAre("kill"));
    EXPECT_FALSE(inner->isActive());
}

// Callbacks that change the sequence or tween running them: placing many items moves
// the sequence's storage, replacing a completion callback drops the one running.
TEST_F(TweenTest, CallbacksMayChangeTheSequenceOrTweenThatRunsThem) {
    struct Case {
        const char* name;
        // Builds the sequence; `placed` counts the runs of callbacks placed from inside.
        std::function<void(tween::Sequence&, std::vector<std::string>&, int& placed)> build;
        std::vector<std::string> calls;
    };
    constexpr int kPlaced = 64;
    const auto placeMany = [](tween::Sequence* seq, int& placed) {
        for (int i = 0; i < kPlaced; ++i)
            seq->InsertCallback(0.75f, [&placed] { ++placed; });
    };
    float x = 0.f;
    const std::vector<Case> cases = {
        {"a sequence callback placing callbacks in its own sequence",
         [&](tween::Sequence& seq, std::vector<std::string>& calls, int& placed) {
             seq.AppendInterval(1.f);
             seq.InsertCallback(0.25f, [&calls, &placed, &placeMany, raw = &seq] {
                 placeMany(raw, placed);
                 calls.push_back("placing");
             });
             seq.InsertCallback(0.25f, [&calls] { calls.push_back("next at 0.25"); });
         },
         {"placing", "next at 0.25"}},
        {"a child's completion placing callbacks in its parent",
         [&](tween::Sequence& seq, std::vector<std::string>& calls, int& placed) {
             auto child = Value(x, 1.f, 0.5f);
             child->OnComplete([&calls, &placed, &placeMany, raw = &seq] {
                 placeMany(raw, placed);
                 calls.push_back("child done");
             });
             seq.Append(child);
             seq.Append(Value(x, 2.f, 0.5f));
         },
         {"child done"}},
        {"a completion callback replacing itself",
         [&](tween::Sequence& seq, std::vector<std::string>& calls, int& placed) {
             seq.AppendInterval(1.f);
             seq.OnComplete([&calls, &placed, raw = &seq] {
                 raw->OnComplete({});
                 placed = kPlaced;
                 calls.push_back("replaced");
             });
         },
         {"replaced"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> calls;
        int placed = 0;
        auto seq = tween::MakeSequence();
        c.build(*seq, calls, placed);
        Frames(1, 0.f);
        Frames(5, 0.25f);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(placed, kPlaced) << "each placed callback runs once";
        EXPECT_FALSE(seq->isActive());
    }
}

TEST_F(TweenTest, AnEndlessTweenLeftRunningForAgesCountsItsLoopsInRange) {
    float x = 0.f;
    auto t = Value(x, 1.f, 0.001f);
    t->SetLoops(-1);
    t->GoTo(1e12f);  // 10^15 loops
    EXPECT_EQ(t->completedLoops(), 1000000000) << "capped, not wrapped";
    t->Kill(true);
    EXPECT_FLOAT_EQ(x, 1.f) << "ends where its loop would";
}

TEST_F(TweenTest, AnEngineResetEndsEveryTween) {
    float x = 0.f;
    auto t = Value(x);
    Frames(1, 0.1f);
    engine::Engine::Get().Reset();
    EXPECT_FALSE(t->isActive());
    EXPECT_EQ(tween::TweenManager::Get().runningCount(), 0u);
}

}  // namespace
