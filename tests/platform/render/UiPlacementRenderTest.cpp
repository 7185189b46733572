// What is drawn follows a UI element's node: a tween moving the node, a turned element,
// a canvas group's alpha and a mask's clip, checked pixel by pixel.

#include <gtest/gtest.h>

#include "platform/tween/Tweens.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectMask2D.h"
#include "tests/platform/render/RenderFixture.h"

namespace rendertest {
namespace {

namespace tween = engine::tween;

using UiPlacementRenderTest = RenderTest;

bool IsRed(const Rgba8& pixel) {
    return pixel.r == 255 && pixel.g == 0 && pixel.b == 0;
}

TEST_F(UiPlacementRenderTest, AnImageMovedByDOMoveIsDrawnWhereItsTweenIsAt) {
    // One canvas unit per frame pixel: world positions of UI nodes are canvas units.
    auto* image = ImageAt("Mover", 0.f, 0.f, 20.f, 20.f, kRed);
    tween::DOMove(image->node(), {200.f, 100.f, 0.f}, 1.f)->SetEase(tween::Ease::Linear);
    Tick(1, 0.f);  // tweens run from the next frame
    struct Step {
        float seconds;
        int x, y;  // the image's lower-left corner then
    };
    for (const Step& step : {Step{0.25f, 50, 25}, Step{0.25f, 100, 50}, Step{0.5f, 200, 100}}) {
        Tick(1, step.seconds);
        const RgbaImage frame = Render();
        EXPECT_TRUE(IsRed(PixelAt(frame, step.x + 1, step.y + 1))) << step.x;
        EXPECT_TRUE(IsRed(PixelAt(frame, step.x + 18, step.y + 18))) << step.x;
        EXPECT_FALSE(IsRed(PixelAt(frame, step.x - 2, step.y + 10))) << step.x;
        EXPECT_FALSE(IsRed(PixelAt(frame, step.x + 22, step.y + 10))) << step.x;
    }
}

TEST_F(UiPlacementRenderTest, TurnedScaledGroupedAndClippedElements) {
    // Turned a quarter about its lower-left pivot: 40 wide becomes 40 tall, left of it.
    auto* turned = ImageAt("Turned", 100.f, 20.f, 40.f, 10.f, kRed);
    turned->node().SetLocalRotation(engine::Quaternion::Euler(0.f, 0.f, 90.f));
    // Scaled twice about its pivot.
    auto* scaled = ImageAt("Scaled", 200.f, 20.f, 10.f, 10.f, kGreen);
    scaled->node().SetLocalScale({2.f, 2.f, 1.f});
    // Half-transparent through its group: blue at half over black.
    auto* grouped = ImageAt("Group", 20.f, 150.f, 30.f, 30.f, kBlue);
    grouped->sceneObject().AddComponent<ui::CanvasGroup>()->SetAlpha(0.5f);
    // A 200-wide child clipped by a 50-wide viewport.
    auto* view = ImageAt("View", 100.f, 150.f, 50.f, 30.f, {0.f, 0.f, 0.f, 0.f});
    view->sceneObject().AddComponent<ui::RectMask2D>();
    ImageAt("Row", 0.f, 0.f, 200.f, 30.f, kRed, &view->sceneObject());

    const RgbaImage frame = Render();
    EXPECT_TRUE(IsRed(PixelAt(frame, 95, 55)));    // up the turned bar
    EXPECT_FALSE(IsRed(PixelAt(frame, 120, 25)));  // where it lay unturned
    EXPECT_EQ(PixelAt(frame, 218, 38).g, 255);     // inside the doubled square
    EXPECT_NE(PixelAt(frame, 222, 38).g, 255);
    const Rgba8 half = PixelAt(frame, 35, 165);
    EXPECT_NEAR(half.b, 128, 2);
    EXPECT_TRUE(IsRed(PixelAt(frame, 148, 165)));   // inside the viewport
    EXPECT_FALSE(IsRed(PixelAt(frame, 152, 165)));  // clipped beyond it
}

}  // namespace
}  // namespace rendertest
