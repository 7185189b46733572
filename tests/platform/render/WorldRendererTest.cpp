// What cameras draw of the world: sprite renderers placed through orthographic and
// perspective cameras, viewports, culling masks, depth order, clear flags, sorting, and
// the screen canvases on top.

#include <gtest/gtest.h>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/WorldRenderer.h"
#include "platform/ui/HitTest.h"
#include "tests/platform/render/RenderFixture.h"

namespace rendertest {
namespace {
namespace world {

using engine::Camera;
using engine::Vector3;
using engine::Vector4;
using render::SpriteRenderer;

constexpr Rgba8 kRed8{255, 0, 0, 255};
constexpr Rgba8 kGreen8{0, 255, 0, 255};
constexpr Rgba8 kBlue8{0, 0, 255, 255};
constexpr Rgba8 kWhite8{255, 255, 255, 255};
constexpr Rgba8 kBlack8{0, 0, 0, 255};
constexpr Rgba8 kGrey8{51, 51, 51, 255};

class WorldRendererTest : public RenderTest {
  protected:
    void TearDown() override {
        SpriteRenderer::SetSortingLayers({"Default"});
        RenderTest::TearDown();
    }

    // A camera at (0, 0, -10) looking along +z; orthographic with half-height 5 unless
    // `fieldOfView` is given. On the 200x100 frame one world unit is 10 pixels.
    static Camera* MakeCamera(float fieldOfView = 0.f) {
        auto* object = SceneObject::Create("Camera");
        object->node().SetPosition({0.f, 0.f, -10.f});
        auto* camera = object->AddComponent<Camera>();
        camera->SetOrthographic(fieldOfView == 0.f);
        if (fieldOfView != 0.f)
            camera->SetFieldOfView(fieldOfView);
        camera->SetOrthographicSize(5.f);
        camera->SetBackgroundColor({0.2f, 0.2f, 0.2f, 1.f});
        return camera;
    }
    // A 10x10-pixel sprite at 10 pixels per unit (one world unit square), pivot at its
    // centre: red lower-left, green lower-right, blue upper-left, white upper-right.
    static engine::Sprite* QuarterSprite() {
        static const Color colors[4] = {kRed, kGreen, kBlue, kWhite};
        auto* texture =
            MakeTexture(10, 10, [](int x, int y) { return colors[(y >= 5) * 2 + (x >= 5)]; });
        return engine::Sprite::Create(texture, {0.f, 0.f, 10.f, 10.f}, {0.5f, 0.5f}, 10.f);
    }
    static SpriteRenderer* SpriteAt(Vector3 position, engine::Sprite* sprite, int layer = 0) {
        auto* object = SceneObject::Create("Sprite");
        object->node().SetPosition(position);
        object->SetLayer(layer);
        auto* renderer = object->AddComponent<SpriteRenderer>();
        renderer->SetSprite(sprite);
        return renderer;
    }
    RgbaImage RenderWorld() { return Render(200, 100); }
};

TEST_F(WorldRendererTest, AnOrthographicCameraShowsASpriteAtItsWorldPoint) {
    MakeCamera();
    SpriteAt({2.f, 1.f, 0.f}, QuarterSprite());  // centre at pixel (120, 60)
    const RgbaImage frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 115, 55), kRed8);
    EXPECT_EQ(PixelAt(frame, 124, 55), kGreen8);
    EXPECT_EQ(PixelAt(frame, 115, 64), kBlue8);
    EXPECT_EQ(PixelAt(frame, 124, 64), kWhite8);
    for (auto [x, y] : {std::pair{114, 55}, {125, 55}, {115, 54}, {115, 65}})
        EXPECT_EQ(PixelAt(frame, x, y), kGrey8) << x << "," << y;  // the camera's background
}

TEST_F(WorldRendererTest, FlipsColourScaleAndRotationChangeTheSprite) {
    MakeCamera();
    struct Case {
        const char* name;
        bool flipX, flipY;
        Vector3 scale;
        float rotation;
        Color color;
        Rgba8 lowerLeft;  // the pixel just inside the lower-left corner at (100, 50)
        int size;         // pixels on a side
    } cases[] = {
        {"plain", false, false, {1.f, 1.f, 1.f}, 0.f, kWhite, kRed8, 10},
        {"flipX", true, false, {1.f, 1.f, 1.f}, 0.f, kWhite, kGreen8, 10},
        {"flipY", false, true, {1.f, 1.f, 1.f}, 0.f, kWhite, kBlue8, 10},
        {"both", true, true, {1.f, 1.f, 1.f}, 0.f, kWhite, kWhite8, 10},
        {"tinted", false, false, {1.f, 1.f, 1.f}, 0.f, {0.f, 1.f, 1.f, 1.f}, kBlack8, 10},
        {"scaled", false, false, {2.f, 2.f, 1.f}, 0.f, kWhite, kRed8, 20},
        {"half turn", false, false, {1.f, 1.f, 1.f}, 180.f, kWhite, kWhite8, 10},
    };
    SpriteRenderer* renderer = SpriteAt({0.f, 0.f, 0.f}, QuarterSprite());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->SetFlipX(c.flipX);
        renderer->SetFlipY(c.flipY);
        renderer->SetColor(c.color);
        renderer->node().SetLocalScale(c.scale);
        renderer->node().SetLocalEulerAngles({0.f, 0.f, c.rotation});
        const RgbaImage frame = RenderWorld();
        const int half = c.size / 2;
        EXPECT_EQ(PixelAt(frame, 100 - half, 50 - half), c.lowerLeft);
        EXPECT_EQ(PixelAt(frame, 100 - half - 1, 50 - half), kGrey8);
        EXPECT_EQ(PixelAt(frame, 100 + half, 50), kGrey8);
    }
}

TEST_F(WorldRendererTest, APerspectiveCameraShrinksFartherSprites) {
    // 90 degrees: at distance d the view is 2d high, so at 10 it is 20 units = 100 pixels.
    MakeCamera(90.f);
    SpriteRenderer* renderer = SpriteAt({0.f, 0.f, 0.f}, QuarterSprite());
    renderer->node().SetLocalScale({4.f, 4.f, 1.f});  // 4 units: 20 pixels at distance 10
    RgbaImage frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 90, 40), kRed8);
    EXPECT_EQ(PixelAt(frame, 109, 59), kWhite8);
    EXPECT_EQ(PixelAt(frame, 89, 40), kGrey8);
    renderer->node().SetPosition({0.f, 0.f, 10.f});  // twice as far: half the size
    frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 95, 45), kRed8);
    EXPECT_EQ(PixelAt(frame, 94, 45), kGrey8);
    EXPECT_EQ(PixelAt(frame, 104, 54), kWhite8);
    EXPECT_EQ(PixelAt(frame, 105, 54), kGrey8);
    renderer->node().SetPosition({0.f, 0.f, -20.f});  // behind the camera
    EXPECT_EQ(PixelAt(RenderWorld(), 100, 50), kGrey8);
}

TEST_F(WorldRendererTest, TwoCamerasDrawTheirLayersIntoTheirViewports) {
    Camera* left = MakeCamera();
    left->SetViewport({0.f, 0.f, 0.5f, 1.f});
    left->SetCullingMask(1u << 0);
    Camera* right = MakeCamera();
    right->SetViewport({0.5f, 0.f, 0.5f, 1.f});
    right->SetCullingMask(1u << 8);
    right->SetBackgroundColor({0.f, 0.f, 1.f, 1.f});
    // Each viewport is 100x100 pixels, 10 units high and 10 wide: its centre is (0, 0).
    SpriteRenderer* onDefault = SpriteAt({0.f, 0.f, 0.f}, QuarterSprite(), 0);
    onDefault->node().SetLocalScale({12.f, 1.f, 1.f});  // wider than its viewport
    SpriteAt({0.f, 2.f, 0.f}, QuarterSprite(), 8);
    const RgbaImage frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 0, 46), kRed8);     // reaches the left viewport's edge
    EXPECT_EQ(PixelAt(frame, 99, 46), kGreen8);  // and stops at its right edge
    EXPECT_EQ(PixelAt(frame, 100, 46), kBlue8);  // the right camera's background
    EXPECT_EQ(PixelAt(frame, 146, 66), kRed8);   // layer 8, only in the right viewport
    EXPECT_EQ(PixelAt(frame, 46, 66), kGrey8);
    EXPECT_EQ(PixelAt(frame, 150, 50), kBlue8);  // layer 0 not in the right camera's mask
}

TEST_F(WorldRendererTest, CamerasDrawInDepthOrderAndMayKeepWhatIsBelow) {
    Camera* front = MakeCamera();
    front->SetDepth(1.f);
    front->SetCullingMask(1u << 1);
    Camera* back = MakeCamera();
    back->SetCullingMask(1u << 0);
    SpriteAt({0.f, 0.f, 0.f}, QuarterSprite(), 0);
    SpriteAt({3.f, 0.f, 0.f}, QuarterSprite(), 1);
    RgbaImage frame = RenderWorld();  // the front camera clears over the back one's picture
    EXPECT_EQ(PixelAt(frame, 96, 46), kGrey8);
    EXPECT_EQ(PixelAt(frame, 126, 46), kRed8);
    front->SetClearFlags(Camera::ClearFlags::Nothing);
    frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 96, 46), kRed8);
    EXPECT_EQ(PixelAt(frame, 126, 46), kRed8);
    front->SetDepth(-1.f);  // now drawn first, then cleared by the back camera
    frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 126, 46), kGrey8);
    front->SetEnabled(false);
    back->sceneObject().SetActive(false);
    EXPECT_EQ(PixelAt(RenderWorld(), 96, 46), kBlack8);  // no camera: the screen's black
}

TEST_F(WorldRendererTest, SortingLayersThenOrderThenDistanceDecideWhatIsOnTop) {
    MakeCamera();
    SpriteRenderer::SetSortingLayers({"Back", "Default", "Front"});
    auto plain = [](Color color) {
        auto* texture = MakeTexture(10, 10, [color](int, int) { return color; });
        return engine::Sprite::Create(texture, {0.f, 0.f, 10.f, 10.f}, {0.5f, 0.5f}, 10.f);
    };
    SpriteRenderer* red = SpriteAt({0.f, 0.f, 0.f}, plain(kRed));
    SpriteRenderer* green = SpriteAt({0.f, 0.f, 0.f}, plain(kGreen));
    struct Case {
        const char* name;
        std::string redLayer, greenLayer;
        int redOrder, greenOrder;
        float redZ, greenZ;
        Rgba8 shown;
    } cases[] = {
        {"same everything: made later on top", "Default", "Default", 0, 0, 0.f, 0.f, kGreen8},
        {"farther below", "Default", "Default", 0, 0, -1.f, 1.f, kRed8},
        {"order over distance", "Default", "Default", 1, 0, 1.f, -1.f, kRed8},
        {"layer over order", "Front", "Default", 0, 5, 0.f, 0.f, kRed8},
        {"back layer below", "Default", "Back", 0, 5, 0.f, 0.f, kRed8},
        {"unknown name sorts as Default", "Front", "Nowhere", 0, 5, 0.f, 0.f, kRed8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        red->SetSortingLayerName(c.redLayer);
        green->SetSortingLayerName(c.greenLayer);
        red->SetSortingOrder(c.redOrder);
        green->SetSortingOrder(c.greenOrder);
        red->node().SetPosition({0.f, 0.f, c.redZ});
        green->node().SetPosition({0.f, 0.f, c.greenZ});
        EXPECT_EQ(PixelAt(RenderWorld(), 100, 50), c.shown);
    }
}

TEST_F(WorldRendererTest, HiddenRenderersAreNotDrawn) {
    MakeCamera();
    SpriteRenderer* disabled = SpriteAt({0.f, 0.f, 0.f}, QuarterSprite());
    disabled->SetEnabled(false);
    SpriteAt({2.f, 0.f, 0.f}, QuarterSprite())->sceneObject().SetActive(false);
    SpriteAt({-2.f, 0.f, 0.f}, nullptr);
    engine::Sprite* lost = QuarterSprite();
    SpriteAt({0.f, 2.f, 0.f}, lost);
    engine::Engine::DestroyImmediate(lost->texture());
    const RgbaImage frame = RenderWorld();
    for (auto [x, y] : {std::pair{100, 50}, {120, 50}, {80, 50}, {100, 70}})
        EXPECT_EQ(PixelAt(frame, x, y), kGrey8) << x << "," << y;
}

TEST_F(WorldRendererTest, ScreenCanvasesDrawOverTheWorld) {
    MakeCamera();
    SpriteAt({0.f, 0.f, 0.f}, QuarterSprite());
    canvas_->SetReferenceResolution({200.f, 100.f});
    ImageAt("Bar", 0.f, 0.f, 200.f, 48.f, kBlue);
    const RgbaImage frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 96, 46), kBlue8);    // the bar over the sprite's red
    EXPECT_EQ(PixelAt(frame, 104, 52), kWhite8);  // the sprite above the bar
}

// A world canvas is a flat object drawn and hit through the camera at its world place; a
// camera canvas fills its camera's viewport and is hit only there.
TEST_F(WorldRendererTest, WorldAndCameraCanvasesAreDrawnAndHitThroughTheirCamera) {
    ui::Screen::SetSize({200.f, 100.f});  // the frame: hit tests and drawing agree
    Camera* camera = MakeCamera();
    auto* board = SceneObject::Create("Board")->AddComponent<ui::Canvas>();
    board->SetRenderMode(ui::RenderMode::WorldSpace);
    board->SetReferenceResolution({40.f, 20.f});
    // 40 x 20 canvas units at a tenth of a world unit each: world (-2, -1) to (2, 1).
    board->node().SetPosition({-2.f, -1.f, 0.f});
    board->node().SetLocalScale({0.1f, 0.1f, 1.f});
    SceneObject* sign = Element("Sign", 0.f, 0.f, 40.f, 20.f, &board->sceneObject());
    sign->AddComponent<ui::Image>()->SetColor(kRed);

    auto* hud = SceneObject::Create("Hud")->AddComponent<ui::Canvas>();
    hud->SetRenderMode(ui::RenderMode::ScreenSpaceCamera);
    hud->SetReferenceResolution({100.f, 100.f});
    Camera* right = MakeCamera();
    right->SetDepth(1.f);
    right->SetViewport({0.5f, 0.f, 0.5f, 1.f});
    right->SetClearFlags(Camera::ClearFlags::Nothing);
    hud->SetWorldCamera(right);
    SceneObject* badge = Element("Badge", 0.f, 0.f, 10.f, 10.f, &hud->sceneObject());
    badge->AddComponent<ui::Image>()->SetColor(kGreen);

    const RgbaImage frame = RenderWorld();
    EXPECT_EQ(PixelAt(frame, 85, 45), kRed8);  // world (-1.5, -0.5)
    EXPECT_EQ(PixelAt(frame, 75, 45), kGrey8);
    EXPECT_EQ(PixelAt(frame, 105, 5), kGreen8);  // the right half's lower-left corner
    EXPECT_EQ(PixelAt(frame, 5, 5), kGrey8);
    EXPECT_EQ(ui::HitTest({85.f, 45.f}), sign);
    EXPECT_EQ(ui::HitTest({75.f, 45.f}), nullptr);
    EXPECT_EQ(ui::HitTest({105.f, 5.f}), badge);
    EXPECT_EQ(ui::HitTest({5.f, 5.f}), nullptr);

    // Moving the camera moves the board on the screen.
    camera->node().SetPosition({1.f, 0.f, -10.f});
    EXPECT_EQ(PixelAt(RenderWorld(), 75, 45), kRed8);
    EXPECT_EQ(ui::HitTest({75.f, 45.f}), sign);
}

}  // namespace world
}  // namespace
}  // namespace rendertest
