/*
 * These tests cover where UI elements end up and which of them the pointer hits. The layout cases
 * set anchors, pivot, position, size and scale on a child and compare its rectangle in canvas
 * units with one worked out by hand. The other tests build on the fixture's canvas, change the
 * screen size or the stacking of elements, and ask HitTest with points in screen pixels.
 */
#include "platform/ui/RectTransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/HitTest.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

using engine::Rect;

struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    engine::Vector3 scale;
    Rect expected;  // in canvas units, inside a parent at (100, 100) of 400 x 200
};

class RectLayout : public UiTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(RectLayout, PlacesTheElementInItsParent) {
    const LayoutCase& c = GetParam();
    SceneObject* parent = Element("parent", 100.f, 100.f, 400.f, 200.f);
    auto* child = SceneObject::Create("child", &parent->node());
    auto* rect = child->AddComponent<ui::RectTransform>();
    rect->SetAnchorMin(c.anchorMin);
    rect->SetAnchorMax(c.anchorMax);
    rect->SetPivot(c.pivot);
    rect->SetAnchoredPosition(c.anchoredPosition);
    rect->SetSizeDelta(c.sizeDelta);
    child->node().SetLocalScale(c.scale);
    // No frame is ticked between the setters and this call, so the rectangle has to reflect them
    // at once.
    const Rect got = rect->canvasRect();
    EXPECT_FLOAT_EQ(got.x, c.expected.x);
    EXPECT_FLOAT_EQ(got.y, c.expected.y);
    EXPECT_FLOAT_EQ(got.width, c.expected.width);
    EXPECT_FLOAT_EQ(got.height, c.expected.height);
}

// With the parent at (100, 100) and 400 x 200, "centred" has its anchor at (300, 200), and half of
// 50 x 20 off gives (275, 190). Under stretched anchors sizeDelta is added to the parent's size:
// 400 - 20 = 380 and 200 - 20 = 180. Scale works about the pivot, so doubling gives 100 x 40
// around (300, 200), from (250, 180). A negative scale flips the element to the left of its pivot
// at x = 100, and the rectangle still has a positive width: x = 50, width 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayout,
    ::testing::Values(
        LayoutCase{"centred",
                   {.5f, .5f},
                   {.5f, .5f},
                   {.5f, .5f},
                   {0, 0},
                   {50, 20},
                   {1, 1, 1},
                   {275, 190, 50, 20}},
        LayoutCase{"offsetFromCorner",
                   {0, 0},
                   {0, 0},
                   {0, 0},
                   {10, 5},
                   {50, 20},
                   {1, 1, 1},
                   {110, 105, 50, 20}},
        LayoutCase{"stretched",
                   {0, 0},
                   {1, 1},
                   {.5f, .5f},
                   {0, 0},
                   {-20, -20},
                   {1, 1, 1},
                   {110, 110, 380, 180}},
        LayoutCase{"topRightPivot",
                   {1, 1},
                   {1, 1},
                   {1, 1},
                   {0, 0},
                   {40, 40},
                   {1, 1, 1},
                   {460, 260, 40, 40}},
        LayoutCase{"scaledAboutPivot",
                   {.5f, .5f},
                   {.5f, .5f},
                   {.5f, .5f},
                   {0, 0},
                   {50, 20},
                   {2, 2, 1},
                   {250, 180, 100, 40}},
        LayoutCase{
            "mirrored", {0, 0}, {0, 0}, {0, 0}, {0, 0}, {50, 20}, {-1, 1, 1}, {50, 100, 50, 20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiTest, CanvasScalesItsReferenceResolutionToTheScreen) {
    SceneObject* box = Element("box", 640.f, 360.f, 100.f, 100.f);
    auto* rect = box->GetComponent<ui::RectTransform>();
    ui::Screen::SetSize({2560.f, 1440.f});
    EXPECT_FLOAT_EQ(canvas_->scaleFactor(), 2.f);
    EXPECT_EQ(rect->screenRect(), (Rect{1280.f, 720.f, 200.f, 200.f}));
    // The point is in pixels: divided by the scale of 2 it is (650, 370) on the canvas, inside the
    // box from (640, 360) to (740, 460). The next point becomes (500, 350) and misses.
    EXPECT_EQ(ui::HitTest({1300.f, 740.f}), box);
    EXPECT_EQ(ui::HitTest({1000.f, 700.f}), nullptr);
    // Twice as tall only: halfway between width (1) and height (2) in log space.
    ui::Screen::SetSize({1280.f, 1440.f});
    EXPECT_NEAR(canvas_->scaleFactor(), std::sqrt(2.f), 1e-5f);
    // A match of 1 takes the height ratio alone, 1440 / 720 = 2, and leaves the width out.
    canvas_->SetMatchWidthOrHeight(1.f);
    EXPECT_FLOAT_EQ(canvas_->scaleFactor(), 2.f);
}

TEST_F(UiTest, HitTestFindsTheTopMostTargetUnderThePoint) {
    SceneObject* back = Element("back", 0.f, 0.f, 500.f, 500.f);
    SceneObject* child = Element("child", 50.f, 50.f, 100.f, 100.f, back);
    SceneObject* front = Element("front", 300.f, 300.f, 100.f, 100.f);
    SceneObject* silent = Element("silent", 400.f, 0.f, 100.f, 100.f);
    silent->GetComponent<ui::Image>()->SetRaycastTarget(false);
    Element("bare", 0.f, 400.f, 100.f, 100.f, nullptr, false);
    // Created last and lying over "front", this one would win at (310, 310) if inactive objects
    // were not skipped.
    SceneObject* hidden = Element("hidden", 300.f, 300.f, 50.f, 50.f);
    hidden->SetActive(false);

    EXPECT_EQ(ui::HitTest({60.f, 60.f}), child);  // a child draws over its parent
    EXPECT_EQ(ui::HitTest({20.f, 20.f}), back);
    EXPECT_EQ(ui::HitTest({310.f, 310.f}), front);  // a later sibling over an earlier one
    EXPECT_EQ(ui::HitTest({450.f, 50.f}), back);    // not a raycast target: what lies below
    EXPECT_EQ(ui::HitTest({50.f, 450.f}), back);    // no graphic
    EXPECT_EQ(ui::HitTest({900.f, 600.f}), nullptr);

    auto* overlay = SceneObject::Create("Overlay")->AddComponent<ui::Canvas>();
    overlay->SetSortingOrder(1);
    auto* cover = SceneObject::Create("cover", &overlay->node());
    cover->AddComponent<ui::RectTransform>()->SetSizeDelta({100.f, 100.f});
    // No anchors are set here, so the offset counts from the middle of the 1280 x 720 screen: 640
    // - 540 = 100 and 360 - 260 = 100. That puts the cover over "child", which spans 50 to 150
    // both ways.
    cover->GetComponent<ui::RectTransform>()->SetAnchoredPosition({-540.f, -260.f});
    cover->AddComponent<ui::Image>();
    EXPECT_EQ(ui::HitTest({100.f, 100.f}), cover);  // the higher canvas first
    // Below the fixture's canvas the cover loses the same point, so the sorting order decides
    // between canvases, not the order of creation.
    overlay->SetSortingOrder(-1);
    EXPECT_EQ(ui::HitTest({100.f, 100.f}), child);
}

}  // namespace
}  // namespace uitest
