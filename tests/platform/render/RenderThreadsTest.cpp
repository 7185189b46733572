// A frame drawn on several threads is the same, byte for byte, as on one.

#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/render/SpriteRenderer.h"
#include "tests/platform/render/RenderFixture.h"

namespace rendertest {
namespace {

using RenderThreadsTest = RenderTest;

TEST_F(RenderThreadsTest, EveryThreadCountGivesTheSameBytes) {
    // Turned, translucent, overlapping, textured and written elements across the rows
    // where bands meet, and a sprite through a camera.
    auto* texture = MakeTexture(8, 8, [](int x, int y) {
        return Color{x / 7.f, y / 7.f, 0.5f, (x + y) % 3 ? 1.f : 0.4f};
    });
    texture->SetFilterMode(engine::FilterMode::Bilinear);
    for (int i = 0; i < 12; ++i) {
        ui::Image* image = ImageAt("Tile", 10.f + 23.f * i, 5.f + 17.f * i, 60.f, 45.f,
                                   {1.f, 1.f - i / 12.f, i / 12.f, 0.6f + i / 40.f});
        image->SetSprite(WholeSprite(texture));
        image->node().SetLocalEulerAngles({0.f, 0.f, 13.f * i});
    }
    auto* label = Element("Label", 20.f, 100.f, 280.f, 60.f)->AddComponent<ui::Text>();
    label->SetText("Bands meet here, glyph by glyph");
    label->SetFontSize(22);
    auto* eye = SceneObject::Create("Camera");
    eye->node().SetPosition({0.f, 0.f, -10.f});
    eye->AddComponent<engine::Camera>()->SetOrthographic(true);
    auto* sprite = SceneObject::Create("Sprite")->AddComponent<render::SpriteRenderer>();
    sprite->SetSprite(WholeSprite(texture));
    sprite->node().SetLocalScale({40.f, 40.f, 1.f});
    sprite->node().SetLocalEulerAngles({0.f, 0.f, 30.f});

    auto draw = [](int threads) {
        RgbaImage frame = render::MakeFrame(320, 240, {});
        render::UiRenderer renderer;
        renderer.SetThreads(threads);
        renderer.RenderFrame(frame);
        return frame.rgba;
    };
    const std::vector<std::uint8_t> single = draw(1);
    EXPECT_NE(single, render::MakeFrame(320, 240, {0.f, 0.f, 0.f, 1.f}).rgba);
    for (int threads : {2, 3, 7, 16, 500})
        EXPECT_EQ(draw(threads), single) << threads << " threads";
}

}  // namespace
}  // namespace rendertest
