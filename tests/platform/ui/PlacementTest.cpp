// A UI element's node transform is its placement: what moving, scaling or turning the
// node does to the rectangle that is hit, what layout does to the node's position, and
// the canvas registry when handlers destroy canvases in the middle of an event.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/HitTest.h"
#include "platform/ui/RectMask2D.h"
#include "platform/ui/ScrollRect.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::Quaternion;
using engine::Rect;
using engine::Vector3;

void ExpectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

// A 100 x 50 element with its pivot at its lower-left corner, placed through its node.
struct PlaceCase {
    const char* name;
    void (*place)(engine::Node& node);
    Rect screenRect;  // its bounds on a 1280 x 720 screen afterwards
    Vector2 inside;   // a screen point it catches
    Vector2 outside;  // one it does not (inside where it stood unturned, where it matters)
};

class PlacementByNode : public UiTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlacementByNode, MovesWhatIsHit) {
    const PlaceCase& c = GetParam();
    SceneObject* element = Element("element", 0.f, 0.f, 100.f, 50.f);
    c.place(element->node());
    ExpectRect(element->GetComponent<ui::RectTransform>()->screenRect(), c.screenRect);
    EXPECT_EQ(ui::HitTest(c.inside), element);
    EXPECT_EQ(ui::HitTest(c.outside), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, PlacementByNode,
    ::testing::Values(
        PlaceCase{"localPosition",
                  [](engine::Node& n) {
                      n.SetLocalPosition({200.f, 100.f, 0.f});
                  },
                  {200.f, 100.f, 100.f, 50.f},
                  {250.f, 120.f},
                  {150.f, 120.f}},
        PlaceCase{"position",
                  [](engine::Node& n) {
                      n.SetPosition({300.f, 200.f, 5.f});
                  },
                  {300.f, 200.f, 100.f, 50.f},
                  {390.f, 240.f},
                  {250.f, 120.f}},
        PlaceCase{"localScale",
                  [](engine::Node& n) {
                      n.SetLocalPosition({200.f, 100.f, 0.f});
                      n.SetLocalScale({2.f, 3.f, 1.f});
                  },
                  {200.f, 100.f, 200.f, 150.f},
                  {390.f, 240.f},
                  {410.f, 120.f}},
        PlaceCase{"mirrored",
                  [](engine::Node& n) {
                      n.SetLocalPosition({200.f, 100.f, 0.f});
                      n.SetLocalScale({-1.f, 1.f, 1.f});
                  },
                  {100.f, 100.f, 100.f, 50.f},
                  {150.f, 120.f},
                  {250.f, 120.f}},
        // Turned a quarter about its lower-left pivot: it now stands up, left of the pivot.
        PlaceCase{"localRotation",
                  [](engine::Node& n) {
                      n.SetLocalPosition({200.f, 100.f, 0.f});
                      n.SetLocalRotation(Quaternion::Euler(0.f, 0.f, 90.f));
                  },
                  {150.f, 100.f, 50.f, 100.f},
                  {175.f, 190.f},
                  {250.f, 120.f}},
        // Turned 45 degrees: its bounds' corners are not its own.
        PlaceCase{"turned corner",
                  [](engine::Node& n) {
                      n.SetLocalPosition({200.f, 100.f, 0.f});
                      n.SetLocalRotation(Quaternion::Euler(0.f, 0.f, 45.f));
                  },
                  {200.f - 35.3553f, 100.f, 70.7107f + 35.3553f, 106.066f},
                  {230.f, 140.f},
                  {170.f, 105.f}}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(UiTest, SettingTheNodeSetsTheLayoutAndTheLayoutSetsTheNode) {
    ui::Screen::SetSize({2560.f, 1440.f});  // two pixels per canvas unit
    auto* element = SceneObject::Create("corner", &canvas_->node());
    auto* rect = element->AddComponent<ui::RectTransform>();
    rect->SetAnchorMin({1.f, 1.f});
    rect->SetAnchorMax({1.f, 1.f});
    rect->SetAnchoredPosition({-10.f, -20.f});
    rect->SetSizeDelta({40.f, 40.f});

    // The node's world position is the pivot's point in canvas units.
    const Vector3 world = element->node().position();
    EXPECT_NEAR(world.x, 1280.f - 10.f, 1e-2f);
    EXPECT_NEAR(world.y, 720.f - 20.f, 1e-2f);
    EXPECT_NEAR(rect->screenCenter().x, 2.f * world.x, 1e-2f);

    // Anchored to the upper-right corner, it follows a wider screen.
    ui::Screen::SetSize({2880.f, 1440.f});
    EXPECT_NEAR(element->node().position().x, canvas_->size().x - 10.f, 1e-2f);

    // A world position set becomes the anchored position that puts the pivot there.
    element->node().SetPosition({1000.f, 500.f, 0.f});
    EXPECT_NEAR(element->node().position().x, 1000.f, 1e-2f);
    EXPECT_NEAR(rect->anchoredPosition().x, 1000.f - canvas_->size().x, 1e-2f);
    EXPECT_NEAR(rect->anchoredPosition().y, 500.f - canvas_->size().y, 1e-2f);

    // Re-parented under the canvas keeping its world placement, an element keeps its scale.
    auto* loose = SceneObject::Create("loose");
    loose->node().SetParent(&canvas_->node());
    EXPECT_EQ(loose->node().localScale(), (Vector3{1.f, 1.f, 1.f}));

    // A child in a plain node moved by its transform moves with it.
    auto* holder = SceneObject::Create("holder", &canvas_->node());
    holder->node().SetLocalPosition({100.f, 0.f, 0.f});
    SceneObject* inner = Element("inner", 0.f, 0.f, 10.f, 10.f, holder);
    ui::Screen::SetSize({1280.f, 720.f});
    EXPECT_EQ(ui::HitTest({105.f, 5.f}), inner);
    EXPECT_EQ(ui::HitTest({5.f, 5.f}), nullptr);
}

TEST_F(UiTest, RemovingTheRectNodeLeavesTheNodeWhereItWas) {
    SceneObject* element = Element("element", 30.f, 40.f, 10.f, 10.f);
    engine::Engine::DestroyImmediate(element->GetComponent<ui::RectTransform>());
    const Vector3 kept = element->node().localPosition();
    EXPECT_FLOAT_EQ(kept.x, 30.f);
    EXPECT_FLOAT_EQ(kept.y, 40.f);
    element->node().SetLocalPosition({1.f, 2.f, 3.f});
    EXPECT_FLOAT_EQ(element->node().localPosition().x, 1.f);
}

TEST_F(UiTest, MasksAndGroupsDecideWhatBelowThemIsHit) {
    SceneObject* view = Element("view", 100.f, 100.f, 200.f, 100.f);
    view->AddComponent<ui::RectMask2D>();
    SceneObject* content = Element("content", 0.f, 0.f, 200.f, 400.f, view, false);
    SceneObject* row = Element("row", 0.f, 150.f, 200.f, 30.f, content);
    auto* scroll = view->AddComponent<ui::ScrollRect>();
    scroll->SetContent(content->GetComponent<ui::RectTransform>());

    EXPECT_EQ(ui::HitTest({150.f, 260.f}), nullptr);  // the row lies above the viewport
    scroll->SetNormalizedPosition({0.f, 0.5f});       // scrolled down by 150 units
    EXPECT_EQ(ui::HitTest({150.f, 120.f}), row);
    scroll->SetNormalizedPosition({0.f, 0.f});
    EXPECT_EQ(ui::HitTest({150.f, 120.f}), view);  // the row scrolled out above again

    view->GetComponent<ui::RectMask2D>()->SetEnabled(false);
    EXPECT_EQ(ui::HitTest({150.f, 260.f}), row);  // without the mask it shows above

    auto* group = content->AddComponent<ui::CanvasGroup>();
    group->SetBlocksRaycasts(false);
    EXPECT_EQ(ui::HitTest({150.f, 260.f}), nullptr);
    group->SetBlocksRaycasts(true);
    EXPECT_EQ(ui::HitTest({150.f, 260.f}), row);
}

// Two overlapping elements, "under" and "over" (drawn later), both covering (150, 150);
// each case changes the scene once between two hit tests of that point, so a hit list
// kept from the first test must notice the change.
struct ChangeCase {
    const char* name;
    void (*change)(SceneObject& under, SceneObject& over);
    const char* hitAfter;  // "under", "over" or "" for nothing
};

class HitListChange : public UiTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(HitListChange, TheNextHitSeesIt) {
    SceneObject* under = Element("under", 100.f, 100.f, 100.f, 100.f);
    SceneObject* over = Element("over", 120.f, 120.f, 100.f, 100.f);
    ASSERT_EQ(ui::HitTest({150.f, 150.f}), over);
    GetParam().change(*under, *over);
    SceneObject* hit = ui::HitTest({150.f, 150.f});
    EXPECT_EQ(hit ? hit->name() : std::string(), GetParam().hitAfter);
}

INSTANTIATE_TEST_SUITE_P(
    UiTest, HitListChange,
    ::testing::Values(
        ChangeCase{"moved",
                   [](SceneObject&, SceneObject& o) {
                       o.node().SetLocalPosition({400.f, 400.f, 0.f});
                   },
                   "under"},
        ChangeCase{"anchored",
                   [](SceneObject&, SceneObject& o) {
                       o.GetComponent<ui::RectTransform>()->SetAnchoredPosition({400.f, 0.f});
                   },
                   "under"},
        ChangeCase{"shrunk",
                   [](SceneObject&, SceneObject& o) {
                       o.GetComponent<ui::RectTransform>()->SetSizeDelta({10.f, 10.f});
                   },
                   "under"},
        ChangeCase{"scaled",
                   [](SceneObject&, SceneObject& o) {
                       o.node().SetLocalScale({0.1f, 0.1f, 1.f});
                   },
                   "under"},
        ChangeCase{"deactivated", [](SceneObject&, SceneObject& o) { o.SetActive(false); },
                   "under"},
        ChangeCase{
            "graphic disabled",
            [](SceneObject&, SceneObject& o) { o.GetComponent<ui::Image>()->SetEnabled(false); },
            "under"},
        ChangeCase{"no raycast target",
                   [](SceneObject&, SceneObject& o) {
                       o.GetComponent<ui::Image>()->SetRaycastTarget(false);
                   },
                   "under"},
        ChangeCase{"destroyed",
                   [](SceneObject&, SceneObject& o) { engine::Engine::DestroyImmediate(&o); },
                   "under"},
        ChangeCase{"reordered", [](SceneObject&, SceneObject& o) { o.node().SetAsFirstSibling(); },
                   "under"},
        ChangeCase{"reparented",
                   [](SceneObject& u, SceneObject& o) { u.node().SetParent(&o.node(), true); },
                   "under"},
        ChangeCase{"masked",
                   [](SceneObject&, SceneObject& o) {
                       SceneObject* inner = SceneObject::Create("inner", &o.node());
                       inner->AddComponent<ui::RectTransform>()->SetSizeDelta({500.f, 500.f});
                       inner->AddComponent<ui::Image>();
                       o.AddComponent<ui::RectMask2D>();
                   },
                   "inner"},
        ChangeCase{"canvas above",
                   [](SceneObject&, SceneObject&) {
                       auto* top = SceneObject::Create("Top")->AddComponent<ui::Canvas>();
                       auto* cover = SceneObject::Create("cover", &top->node());
                       auto* rect = cover->AddComponent<ui::RectTransform>();
                       rect->SetAnchorMin({0.f, 0.f});
                       rect->SetAnchorMax({1.f, 1.f});
                       rect->SetSizeDelta({0.f, 0.f});
                       cover->AddComponent<ui::Image>();
                   },
                   "cover"},
        ChangeCase{"canvas disabled",
                   [](SceneObject& u, SceneObject&) {
                       u.node().parent()->sceneObject().GetComponent<ui::Canvas>()->SetEnabled(
                           false);
                   },
                   ""}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A wider screen widens the canvas: an element anchored to its right edge moves out.
TEST_F(UiTest, TheHitListFollowsTheScreenSize) {
    auto* rect = Element("right", 0.f, 0.f, 100.f, 100.f)->GetComponent<ui::RectTransform>();
    rect->SetAnchorMin({1.f, 0.f});
    rect->SetAnchorMax({1.f, 0.f});
    rect->SetAnchoredPosition({-100.f, 100.f});
    EXPECT_EQ(ui::HitTest({2500.f, 200.f}), nullptr);
    ui::Screen::SetSize({2560.f, 720.f});
    EXPECT_EQ(ui::HitTest({2500.f, 200.f}), &rect->sceneObject());
}

// Destroys canvases as it is clicked: its own, another one, or both.
class CanvasBreaker : public engine::Component, public ui::IPointerClickHandler {
  public:
    std::vector<SceneObject*> victims;
    void OnPointerClick(ui::PointerEventData&) override {
        for (SceneObject* victim : victims)
            engine::Engine::DestroyImmediate(victim);
        SceneObject::Create("fresh")->AddComponent<ui::Canvas>();
    }
};

TEST_F(UiTest, AHandlerMayDestroyCanvasesWhileItsEventIsDispatched) {
    auto* top = SceneObject::Create("Top")->AddComponent<ui::Canvas>();
    top->SetSortingOrder(2);
    auto* button = SceneObject::Create("button", &top->node());
    button->AddComponent<ui::RectTransform>()->SetSizeDelta({100.f, 100.f});
    button->AddComponent<ui::Image>();
    auto* breaker = button->AddComponent<CanvasBreaker>();
    breaker->victims = {&top->sceneObject(), &canvas_->sceneObject()};
    SceneObject* below = Element("below", 600.f, 320.f, 100.f, 100.f);
    ASSERT_EQ(ui::HitTest({640.f, 360.f}), button);
    (void)below;

    Events().PointerPress({640.f, 360.f});
    Events().PointerRelease({640.f, 360.f});
    EXPECT_EQ(ui::HitTest({640.f, 360.f}), nullptr);  // both canvases are gone
    EXPECT_EQ(ui::Canvas::InDrawingOrder().size(), 1u);
    Tick();  // the destroyed canvases' memory is released at the end of this frame
    EXPECT_EQ(ui::Canvas::InDrawingOrder().size(), 1u);
    EXPECT_EQ(ui::HitTest({640.f, 360.f}), nullptr);
}

TEST_F(UiTest, TheRegistryHoldsEnabledCanvasesOnActiveObjectsInDrawingOrder) {
    auto* late = SceneObject::Create("late")->AddComponent<ui::Canvas>();
    auto* high = SceneObject::Create("high")->AddComponent<ui::Canvas>();
    high->SetSortingOrder(5);
    const auto order = [] { return ui::Canvas::InDrawingOrder(); };
    EXPECT_EQ(order(), (std::vector<ui::Canvas*>{canvas_, late, high}));
    high->SetSortingOrder(-1);
    EXPECT_EQ(order(), (std::vector<ui::Canvas*>{high, canvas_, late}));
    late->SetEnabled(false);
    canvas_->sceneObject().SetActive(false);
    EXPECT_EQ(order(), (std::vector<ui::Canvas*>{high}));
    canvas_->sceneObject().SetActive(true);
    late->SetEnabled(true);
    EXPECT_EQ(order(), (std::vector<ui::Canvas*>{high, canvas_, late}));  // first made first
    engine::Engine::DestroyImmediate(high);
    EXPECT_EQ(order(), (std::vector<ui::Canvas*>{canvas_, late}));
}

}  // namespace
}  // namespace uitest
