// LuaCallTween and AnimatorExt as scripts use them, and AnimatorExt's cases from C++.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <string>

#include "platform/anim/Animator.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetDecoders.h"
#include "platform/assets/BundleWriter.h"
#include "scriptui/AnimatorExt.h"
#include "tests/scriptui/ScriptUiFixture.h"

namespace Tessel::testing {
namespace {

using ::testing::ElementsAre;

float ZAngle(engine::SceneObject* object) {
    return std::round(object->node().localEulerAngles().z);
}

TEST_F(ScriptUiTest, BlendableRotateBySpinsOnceASecondWithoutEndOrOnce) {
    Lua(R"(
        helper = LuaCallTween.New()
        endless = Engine.SceneObject.New("endless")
        once = Engine.SceneObject.New("once")
        spin = helper:DoBlendableRotateBy(endless.transform, 360, 1, true)
        single = helper:DoBlendableRotateBy(once.transform, 360, 1, false)
        helper:TweenAddCallBack(single, function() done = (done or 0) + 1 end)
    )");
    auto* endless = engine::SceneObject::Find("endless");
    auto* once = engine::SceneObject::Find("once");
    Frame(0.f);
    std::vector<float> angles;
    for (int i = 0; i < 10; ++i) {
        Frame(0.25f);
        angles.push_back(ZAngle(endless));
    }
    EXPECT_THAT(angles, ElementsAre(90, 180, 270, 0, 90, 180, 270, 0, 90, 180));
    EXPECT_TRUE(Eval<bool>("spin.isPlaying"));
    EXPECT_FALSE(Eval<bool>("single.isPlaying"));
    EXPECT_EQ(Global<int>(host_, "done"), 1);
    EXPECT_EQ(ZAngle(once), 0.f);  // stopped after one whole turn
    Lua("spin:Kill()");
    const float stopped = ZAngle(endless);
    Frame(0.25f);
    EXPECT_EQ(ZAngle(endless), stopped);
    EXPECT_FALSE(Eval<bool>("spin.isPlaying"));
}

TEST_F(ScriptUiTest, SequenceCallbacksRunInTimeOrder) {
    Lua(R"(
        helper = LuaCallTween.New()
        calls = {}
        function Add(name) return function() calls[#calls+1] = name end end
        seq = Engine.Tween.Sequence()
        seq:AppendInterval(1)
        helper:SequenceAddCallBack(seq, Add("appended at 1"))
        helper:SequenceInsertCallBack(seq, 0.5, Add("inserted at 0.5"))
        helper:SequenceInsertCallBack(seq, 0.25, nil)    -- a missing callback is ignored
        helper:SequenceAddCallBack(seq, Add("appended last"))
        seq:OnComplete(Add("complete"))
        notSequence = helper:DoBlendableRotateBy(Engine.SceneObject.New("x").transform, 90, 1, false)
    )");
    Frame(0.f);
    for (int i = 0; i < 6; ++i)
        Frame(0.25f);
    EXPECT_EQ(Eval<std::string>("table.concat(calls, ',')"),
              "inserted at 0.5,appended at 1,appended last,complete");
    EXPECT_THAT(ErrorOf("helper:SequenceAddCallBack(notSequence, Add('x'))"),
                ::testing::HasSubstr("not a sequence"));
    EXPECT_EQ(ErrorOf("helper:TweenAddCallBack(nil, Add('x'))"), "");
}

class GetClipLength : public ScriptUiTest {
  protected:
    void SetUp() override {
        ScriptUiTest::SetUp();
        animator_ = engine::SceneObject::Create("hero")->AddComponent<engine::Animator>();
        walk_ = engine::AnimationClip::Create("walk", 1.f);
        run_ = engine::AnimationClip::Create("run", 0.6f);
        base_ = engine::RuntimeAnimatorController::Create("base", {walk_, run_});
        override_ = engine::AnimatorOverrideController::Create("skin", base_);
    }
    engine::Animator* animator_ = nullptr;
    engine::AnimationClip *walk_ = nullptr, *run_ = nullptr;
    engine::RuntimeAnimatorController* base_ = nullptr;
    engine::AnimatorOverrideController* override_ = nullptr;
};

TEST_F(GetClipLength, GivesTheOverridingClipsLengthOrZero) {
    auto* fastWalk = engine::AnimationClip::Create("walk_fast", 0.8f);
    EXPECT_EQ(AnimatorExt::GetClipLength(nullptr, "walk"), 0.f);
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "walk"), 0.f);  // no controller
    animator_->SetRuntimeAnimatorController(base_);
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "walk"), 0.f);  // not an override
    animator_->SetRuntimeAnimatorController(override_);
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "walk"), 0.f);  // no overrides
    override_->SetOverride(nullptr, run_);                          // no replaced clip
    override_->SetOverride(walk_, fastWalk);
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, ""), 0.f);
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "Walk"), 0.f);  // names are exact
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "jump"), 0.f);
    EXPECT_FLOAT_EQ(AnimatorExt::GetClipLength(animator_, "walk"), 0.8f);
    EXPECT_TRUE(log_.At(engine::LogSeverity::Error).empty());
}

TEST_F(GetClipLength, LogsAMissingOverridingClip) {
    animator_->SetRuntimeAnimatorController(override_);
    auto* gone = engine::AnimationClip::Create("run_skin", 0.5f);
    override_->SetOverride(run_, gone);
    gone->Destroy();
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "run"), 0.f);
    EXPECT_THAT(log_.At(engine::LogSeverity::Error),
                ElementsAre("[Error] overrideClip is null !  -> clip:run | SceneObjectName:hero"));
}

TEST_F(GetClipLength, IsReachableFromScripts) {
    Lua(R"(
        local walk = Engine.AnimationClip.New("walk", 1)
        local base = Engine.RuntimeAnimatorController.New("base", {walk})
        local skin = Engine.AnimatorOverrideController.New("skin", base)
        skin:SetOverride(walk, Engine.AnimationClip.New("walk2", 2.5))
        local animator = Engine.SceneObject.New("npc"):AddComponent(Engine.Animator)
        animator.runtimeAnimatorController = skin
        length = AnimatorExt.GetClipLength(animator, "walk")
        none = AnimatorExt.GetClipLength(animator, nil)
    )");
    EXPECT_FLOAT_EQ(Global<float>(host_, "length"), 2.5f);
    EXPECT_EQ(Global<float>(host_, "none"), 0.f);
}

TEST_F(GetClipLength, ReadsControllersLoadedFromABundle) {
    engine::BundleWriter writer;
    writer.Add("hero", "AnimatorController",
               R"({"clips": [{"name": "walk", "length": 1}, {"name": "run", "length": 0.6}]})");
    writer.Add("skin", "AnimatorController",
               R"({"base": "hero", "overrides": [{"replaced": "run", "clip": null},
                   {"replaced": "walk", "clip": {"name": "stroll", "length": 1.5}}]})");
    const std::string path =
        ::testing::TempDir() + "controllers-" + std::to_string(::getpid()) + ".ab";
    ASSERT_EQ(writer.WriteToFile(path), "");
    engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    auto* skin = bundle->LoadAsset<engine::RuntimeAnimatorController>("skin");
    ASSERT_NE(dynamic_cast<engine::AnimatorOverrideController*>(skin), nullptr);
    animator_->SetRuntimeAnimatorController(skin);
    EXPECT_FLOAT_EQ(AnimatorExt::GetClipLength(animator_, "walk"), 1.5f);
    EXPECT_EQ(AnimatorExt::GetClipLength(animator_, "run"), 0.f);  // overridden by nothing
    EXPECT_THAT(log_.At(engine::LogSeverity::Error),
                ElementsAre("[Error] overrideClip is null !  -> clip:run | SceneObjectName:hero"));
    EXPECT_TRUE(animator_->Play("stroll"));
    bundle->Unload(true);
    EXPECT_EQ(animator_->runtimeAnimatorController(), nullptr);
    EXPECT_EQ(animator_->currentClip(), nullptr);  // the controller's clips went with it

    EXPECT_THROW(
        engine::FindAssetDecoder("AnimatorController")
            ->prepare("x", std::span<const std::uint8_t>(
                               reinterpret_cast<const std::uint8_t*>("{\"clips\": 3}"), 12)),
        std::runtime_error);
}

}  // namespace
}  // namespace Tessel::testing
