// TesselUIUtil, CameraExt and the unavailable entry points, from C++ and from scripts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "assets/AssetCountComponent.h"
#include "assets/ResourceCacheManager.h"
#include "bridge/ScriptedComponent.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Time.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "sceneutil/CameraExt.h"
#include "sceneutil/TesselCameraUtil.h"
#include "sceneutil/TesselUIUtil.h"
#include "tests/sceneutil/SceneUtilFixture.h"

namespace Tessel::testing {
namespace {

using engine::Camera;
using engine::SceneObject;
using engine::Vector3;
using Util = TesselUIUtil;

const nlohmann::json kPanel = {
    {"name", "Panel"},
    {"position", {1, 2, 0}},
    {"scale", {2, 2, 2}},
    {"children", {{{"name", "Title"}, {"children", {{{"name", "Label"}}}}}}}};

TEST_F(SceneUtilTest, CreateUIHoldsOneReferencePerCloneUntilItIsDestroyed) {
    const std::string name = AddPrefabBundle("panel", kPanel);
    SceneObject* first = Util::CreateUI(name);
    SceneObject* second = Util::CreateUI(name);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    auto entry = ResourceCacheManager::Instance().GetAssetByName(name);
    ASSERT_TRUE(entry);
    const int held = entry->GetRetainCount();
    for (SceneObject* clone : {first, second}) {
        ASSERT_EQ(clone->GetComponents<AssetCountComponent>().size(), 1u);
        EXPECT_EQ(clone->GetComponent<AssetCountComponent>()->asset(), entry);
    }
    engine::Engine::Destroy(first);
    Frame();
    EXPECT_EQ(entry->GetRetainCount(), held - 1);
}

TEST_F(SceneUtilTest, CreateUIUnderAParentKeepsThePrefabsLocalPlacement) {
    const std::string name = AddPrefabBundle("panel", kPanel);
    SceneObject* parent = SceneObject::Create("Parent");
    parent->node().SetPosition({10, 0, 0});
    struct Case {
        const char* form;
        SceneObject* clone;
    };
    const Case cases[] = {
        {"node", Util::CreateUI(name, &parent->node())},
        {"object", Util::CreateUI(name, parent)},
        {"component", Util::CreateUI(name, parent->AddComponent<ScriptedComponent>())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        ASSERT_NE(c.clone, nullptr);
        EXPECT_EQ(c.clone->node().parent(), &parent->node());
        EXPECT_EQ(c.clone->node().localPosition(), (Vector3{1, 2, 0}));
        EXPECT_EQ(c.clone->node().localScale(), (Vector3{2, 2, 2}));
    }
}

TEST_F(SceneUtilTest, CreateUIOfAnUnconfiguredBundleCreatesNothing) {
    const size_t before = engine::Engine::Get().Objects().size();
    EXPECT_EQ(Util::CreateUI(prefix_ + ".missing"), nullptr);
    Lua("made = TesselUIUtil.CreateUI('" + prefix_ + ".missing', {})");
    EXPECT_TRUE(Eval<bool>("made == nil"));
    EXPECT_EQ(engine::Engine::Get().Objects().size(), before);
}

TEST_F(SceneUtilTest, ScriptsCreateAPanelWithATableAndReuseItsScriptedComponent) {
    const std::string name = AddPrefabBundle("panel", kPanel);
    Lua(R"(
        enabled = 0
        Panel = {onExable = function(self) enabled = enabled + 1 end}
        panel = TesselUIUtil.CreateUI(')" +
        name + R"(', Panel)
        TesselUIUtil.SetLuaClassHandler(panel, Panel)
        label = TesselUIUtil.FindSceneObject(panel, 'Title/Label')
    )");
    SceneObject* panel = SceneObject::Find("Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetComponents<ScriptedComponent>().size(), 1u);
    EXPECT_TRUE(Eval<bool>("panel:GetComponent(ScriptedComponent):GetLuaTable() == Panel"));
    EXPECT_EQ(Eval<std::string>("label.name"), "Label");
    Lua("TesselUIUtil.ClearLuaClassHandler(panel)");
    EXPECT_TRUE(panel->GetComponent<ScriptedComponent>()->GetLuaTable().empty());
}

TEST_F(SceneUtilTest, LookupsByNameAndPath) {
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* a = SceneObject::Create("a", &root->node());
    SceneObject* b = SceneObject::Create("b", &a->node());
    auto* rootRect = root->AddComponent<engine::ui::RectTransform>();
    auto* bRect = b->AddComponent<engine::ui::RectTransform>();
    const std::string rect = engine::ui::RectTransform::kTypeName;
    EXPECT_EQ(Util::FindComponent(root, rect, ""), rootRect) << "an empty name looks on the object";
    EXPECT_EQ(Util::FindComponent(root, rect, "a/b"), bRect);
    EXPECT_EQ(Util::FindComponent(&root->node(), rect, "a/b"), bRect);
    EXPECT_EQ(Util::FindComponent(root, rect, "a"), nullptr);
    EXPECT_EQ(Util::FindComponent(root, rect, "b"), nullptr) << "a name finds direct children only";
    EXPECT_EQ(Util::GetComponent(&root->node(), ""), nullptr);
    EXPECT_EQ(Util::FindTransform(root, "a/b"), &b->node());
    EXPECT_EQ(Util::FindSceneObject(&root->node(), "a"), a);
    EXPECT_EQ(Util::FindSceneObject(static_cast<SceneObject*>(nullptr), "a"), nullptr);
    Lua("root = Engine.SceneObject.Find('Root')");
    EXPECT_TRUE(Eval<bool>("TesselUIUtil.FindComponent(root, 'UI.RectTransform', 'a/b') ~= nil"));
    EXPECT_TRUE(Eval<bool>("TesselUIUtil.GetComponent(root.transform, '') == nil"));
}

TEST_F(SceneUtilTest, DestroyWaitsOnlyForAPositiveDelay) {
    struct Case {
        float delay;
        int framesAlive;  // of 0.1 s each
    };
    const Case cases[] = {{0.f, 0}, {-1.f, 0}, {0.45f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        SceneObject* doomed = SceneObject::Create("doomed");
        engine::Weak<SceneObject> handle(doomed);
        Util::Destroy(doomed, c.delay);
        int frames = 0;
        while (handle && frames < 20) {
            Frame(0.1f);
            if (handle)
                ++frames;
        }
        EXPECT_EQ(frames, c.framesAlive);
    }
}

TEST_F(SceneUtilTest, EventTriggerScaleAddsTheStep) {
    SceneObject* button = SceneObject::Create("button");
    Util::EventTrggerScale(button, -0.1f);
    EXPECT_FLOAT_EQ(button->node().localScale().x, 0.9f);
    EXPECT_EQ(Util::triggerScaleV3, (Vector3{-0.1f, -0.1f, -0.1f}));
    Util::EventTrggerScale(button, 0.1f);
    EXPECT_FLOAT_EQ(button->node().localScale().y, 1.f);
    Util::EventTrggerScale(nullptr, 5.f);
    EXPECT_EQ(Util::triggerScaleV3.x, 0.1f) << "a missing object changes nothing";
}

// A perspective camera at (0, 0, -10) looking along +z, and a full-screen rect node with
// its pivot at the screen's centre on a canvas that matches the screen.
class FacetTest : public SceneUtilTest {
  protected:
    void SetUp() override {
        SceneUtilTest::SetUp();
        engine::ui::Screen::SetSize({1280.f, 720.f});
        SceneObject* eye = SceneObject::Create("Camera");
        eye->node().SetPosition({0, 0, -10});
        camera_ = eye->AddComponent<Camera>();
        SceneObject* canvas = SceneObject::Create("Canvas");
        canvas->AddComponent<engine::ui::Canvas>()->SetReferenceResolution({1280.f, 720.f});
        SceneObject* area = SceneObject::Create("Area", &canvas->node());
        rect_ = area->AddComponent<engine::ui::RectTransform>();
        rect_->SetSizeDelta({1280.f, 720.f});
    }
    Camera* camera_ = nullptr;
    engine::ui::RectTransform* rect_ = nullptr;
};

TEST_F(FacetTest, WorldToFacetPositionMatchesAHandComputedProjection) {
    const float halfHeight = 10.f * std::tan(30.f * engine::math::kDegToRad);
    const float halfWidth = halfHeight * 1280.f / 720.f;
    const Vector3 local = Util::WorldToFacetPosition({2, 1, 0}, camera_, rect_);
    EXPECT_NEAR(local.x, 640.f * 2.f / halfWidth, 1e-2f);
    EXPECT_NEAR(local.y, 360.f * 1.f / halfHeight, 1e-2f);
    EXPECT_EQ(local.z, 0.f);
    EXPECT_EQ(Camera::main(), camera_);
    Lua("p = TesselUIUtil.WorldToFacetPosition(Vector3.New(2, 1, 0), Engine.Camera.main, "
        "Engine.SceneObject.Find('Canvas/Area'):GetComponent(Engine.UI.RectTransform))");
    EXPECT_NEAR(Eval<float>("p.x"), local.x, 1e-2f);
}

TEST_F(FacetTest, APointThatDoesNotMapGivesZero) {
    struct Case {
        const char* name;
        Vector3 world;
        Vector3 rectScale;
    };
    const Case cases[] = {
        {"on the camera's plane", {3, 0, -10}, {1, 1, 1}},
        {"a flat rectangle", {2, 1, 0}, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rect_->node().SetLocalScale(c.rectScale);
        EXPECT_EQ(Util::WorldToFacetPosition(c.world, camera_, rect_), Vector3::Zero());
    }
    EXPECT_EQ(Util::WorldToFacetPosition({2, 1, 0}, nullptr, rect_), Vector3::Zero());
}

TEST_F(FacetTest, OrthographicCameraMapsBackAndForth) {
    camera_->SetOrthographic(true);
    camera_->SetOrthographicSize(4.f);
    const Vector3 screen = camera_->WorldToScreenPoint({1, -2, 5});
    EXPECT_NEAR(screen.x, 640.f + 640.f * 1.f / (4.f * 1280.f / 720.f), 1e-3f);
    EXPECT_NEAR(screen.y, 360.f - 360.f * 2.f / 4.f, 1e-3f);
    EXPECT_NEAR(screen.z, 15.f, 1e-5f);
    const Vector3 back = camera_->ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, 1.f, 1e-4f);
    EXPECT_NEAR(back.y, -2.f, 1e-4f);
    EXPECT_NEAR(back.z, 5.f, 1e-4f);
}

TEST_F(FacetTest, CullingMaskBits) {
    struct Case {
        std::uint32_t before;
        int layer;
        bool enable;
        std::uint32_t after;
    };
    const Case cases[] = {
        {0u, 5, true, 1u << 5},  {1u << 5, 5, false, 0u},  {0xFFFFFFFFu, 31, false, 0x7FFFFFFFu},
        {0u, 37, true, 1u << 5}, {0u, -1, true, 1u << 31}, {1u << 3, 5, false, 1u << 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        camera_->SetCullingMask(c.before);
        CameraExt::SetLayerCullingMask(camera_, c.layer, c.enable);
        EXPECT_EQ(camera_->cullingMask(), c.after);
        EXPECT_EQ(camera_->DrawsLayer(c.layer), c.enable);
    }
    Lua("cam = Engine.Camera.main; cam.cullingMask = 0; CameraExt.SetLayerCullingMask(cam, 5, "
        "true); "
        "CameraExt.SetLayerCullingMask(cam, 5, false); CameraExt.SetFieldOfView(cam, 45)");
    EXPECT_EQ(camera_->cullingMask(), 0u);
    EXPECT_EQ(camera_->fieldOfView(), 45.f);
}

// Numbers that are no integer of the parameter's range are refused as invalid arguments,
// never converted (a huge layer used to clear bit 0); fractions are truncated.
TEST_F(FacetTest, IntegerArgumentsRefuseNaNAndNumbersOutOfRange) {
    constexpr const char* kCall = "invalid arguments to method: CameraExt.SetLayerCullingMask";
    constexpr const char* kWrite = "invalid value for member Engine.Camera.cullingMask";
    struct Case {
        const char* call;
        const char* error;   // "" when accepted
        std::uint32_t mask;  // starting from bits 0 and 5
    };
    const Case cases[] = {
        {"CameraExt.SetLayerCullingMask(cam, 1e10, false)", kCall, 0x21u},
        {"CameraExt.SetLayerCullingMask(cam, -1e10, false)", kCall, 0x21u},
        {"CameraExt.SetLayerCullingMask(cam, 0/0, false)", kCall, 0x21u},
        {"CameraExt.SetLayerCullingMask(cam, math.huge, false)", kCall, 0x21u},
        {"CameraExt.SetLayerCullingMask(cam, 2^31, false)", kCall, 0x21u},
        {"CameraExt.SetLayerCullingMask(cam, 5.7, false)", "", 0x01u},
        {"CameraExt.SetLayerCullingMask(cam, 2^31 - 1, true)", "", 0x80000021u},
        {"cam.cullingMask = 0/0", kWrite, 0x21u},
        {"cam.cullingMask = 1e300", kWrite, 0x21u},
        {"cam.cullingMask = -1", "", 0xFFFFFFFFu},
        {"cam.cullingMask = 2^32 - 1", "", 0xFFFFFFFFu},
    };
    Lua("cam = Engine.Camera.main");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        camera_->SetCullingMask(0x21u);
        const std::string error = LuaErrorOf(host_, c.call);
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            EXPECT_EQ(error, "");
        }
        EXPECT_EQ(camera_->cullingMask(), c.mask);
    }
}

TEST_F(SceneUtilTest, TheUnavailableEntryPointsDoNothingOrFail) {
    Lua("called = false; TesselAstartPathUtil.FindPath(Vector3.New(0, 0, 0), Vector3.New(1, 1, 1), "
        "function() called = true end, {})");
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FALSE(Eval<bool>("called"));
    EXPECT_NE(LuaErrorOf(host_, "TesselCameraUtil.get()").find("no camera"), std::string::npos);
    Lua("hit = TesselCameraUtil.RaycastHit; hit.distance = 7; TesselCameraUtil.RaycastHit = hit");
    EXPECT_EQ(TesselCameraUtil::RaycastHit_.distance, 7.f);
}

}  // namespace
}  // namespace Tessel::testing
