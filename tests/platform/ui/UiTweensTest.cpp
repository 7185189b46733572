// Tweens of rect nodes and graphics: where they are part way, that a fade keeps the
// colour, and that a destroyed element stops its tween quietly.

#include "platform/ui/UiTweens.h"

#include <gtest/gtest.h>

#include "platform/engine/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "tests/platform/ui/UiFixture.h"

namespace uitest {
namespace {

namespace tween = engine::tween;

using UiTweensTest = UiTest;

TEST_F(UiTweensTest, RectsAndColoursMoveAlongTheirTweens) {
    SceneObject* object = Element("panel", 0.f, 0.f, 100.f, 50.f);
    auto* rect = object->GetComponent<ui::RectTransform>();
    auto* image = object->AddComponent<ui::Image>();
    image->SetColor({1.f, 0.f, 0.f, 1.f});
    ui::DOAnchorPos(*rect, {100.f, -40.f}, 1.f)->SetEase(tween::Ease::Linear);
    ui::DOSizeDelta(*rect, {200.f, 150.f}, 1.f)->SetEase(tween::Ease::Linear);
    ui::DOColor(*image, {0.f, 0.f, 1.f, 0.f}, 1.f)->SetEase(tween::Ease::Linear);
    struct Step {
        float seconds;  // after this much more time
        Vector2 position, size;
        float red, alpha;
    } steps[] = {
        {0.25f, {25.f, -10.f}, {125.f, 75.f}, 0.75f, 0.75f},
        {0.5f, {75.f, -30.f}, {175.f, 125.f}, 0.25f, 0.25f},
        {1.f, {100.f, -40.f}, {200.f, 150.f}, 0.f, 0.f},
    };
    Tick(1, 0.f);  // tweens run from the next frame
    for (const Step& step : steps) {
        Tick(1, step.seconds);
        EXPECT_NEAR(rect->anchoredPosition().x, step.position.x, 1e-3f);
        EXPECT_NEAR(rect->anchoredPosition().y, step.position.y, 1e-3f);
        EXPECT_NEAR(rect->sizeDelta().x, step.size.x, 1e-3f);
        EXPECT_NEAR(rect->sizeDelta().y, step.size.y, 1e-3f);
        EXPECT_NEAR(image->color().r, step.red, 1e-3f);
        EXPECT_NEAR(image->color().a, step.alpha, 1e-3f);
    }
}

TEST_F(UiTweensTest, AFadeMovesTheAlphaAloneAndStopsWithItsElement) {
    SceneObject* object = Element("icon", 0.f, 0.f, 10.f, 10.f);
    auto* image = object->AddComponent<ui::Image>();
    image->SetColor({0.2f, 0.4f, 0.6f, 1.f});
    auto fade = ui::DOFade(*image, 0.f, 1.f);
    fade->SetEase(tween::Ease::Linear);
    Tick(1, 0.f);
    Tick(1, 0.5f);
    image->SetColor({0.9f, 0.8f, 0.7f, image->color().a});  // changed while fading: kept
    Tick(1, 0.25f);
    EXPECT_EQ(image->color().r, 0.9f);
    EXPECT_EQ(image->color().b, 0.7f);
    EXPECT_NEAR(image->color().a, 0.25f, 1e-3f);
    engine::Engine::Destroy(object);  // at the end of the next frame
    Tick(2, 0.1f);
    EXPECT_FALSE(fade->isActive());
    EXPECT_FALSE(fade->isComplete());
}

}  // namespace
}  // namespace uitest
