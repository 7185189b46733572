// What scripts set on images, raw images and texts, and the canvas targets, as the
// renderer draws it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/assets/BundleWriter.h"
#include "platform/assets/Sprite.h"
#include "platform/render/Rasterizer.h"
#include "platform/render/RenderTargets.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/UiRenderer.h"
#include "tests/scriptui/ScriptUiFixture.h"

namespace Tessel::testing {
namespace {

using engine::RgbaImage;

std::array<int, 4> PixelAt(const RgbaImage& image, int x, int y) {
    const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

class RenderBindingsTest : public ScriptUiTest {
  protected:
    void TearDown() override {
        engine::render::RenderTargets::Reset();
        ScriptUiTest::TearDown();
    }
    RgbaImage Render() {
        RgbaImage frame = engine::render::MakeFrame(1280, 720, {});
        engine::render::UiRenderer().RenderFrame(frame);
        return frame;
    }
};

// `button` is 200x80 at the centre of a 1280x720 canvas: x 540..740, y 320..400.
TEST_F(RenderBindingsTest, ScriptsSetColoursAndTheImageType) {
    Lua(R"(
        local image = button:GetComponent(Engine.UI.Image)
        image:SetColor(1, 0, 0, 0.5)
        image.type = 1
        image:SetBorder(2, 2, 2, 2)
        sliced = image.type
    )");
    EXPECT_EQ(G<int>("sliced"), 1);
    EXPECT_EQ(PixelAt(Render(), 640, 360), (std::array<int, 4>{128, 0, 0, 255}));
}

TEST_F(RenderBindingsTest, ScriptsPlaceTextAndShowARenderTexture) {
    Lua(R"(
        local label = Engine.SceneObject.New("Label")
        label.transform:SetParent(button.transform)
        local rect = label:AddComponent(Engine.UI.RectTransform)
        rect.sizeDelta = Vector2.New(200, 80)
        text = label:AddComponent(Engine.UI.Text)
        text.text = "Go"
        text.fontSize = 30
        text.alignment = 5                 -- middle right
        text.horizontalOverflow = 1
        text:SetColor(0, 1, 0, 1)
        button:GetComponent(Engine.UI.Image):SetColor(0, 0, 0, 1)
        alignment, overflow = text.alignment, text.horizontalOverflow
        text.alignment = 42                -- not an alignment: kept
        kept = text.alignment
    )");
    EXPECT_EQ(G<int>("alignment"), 5);
    EXPECT_EQ(G<int>("overflow"), 1);
    EXPECT_EQ(G<int>("kept"), 5);
    const RgbaImage frame = Render();
    int leftInk = 0, rightInk = 0;
    for (int y = 320; y < 400; ++y)
        for (int x = 540; x < 740; ++x)
            (x < 640 ? leftInk : rightInk) += PixelAt(frame, x, y)[1] > 128;
    EXPECT_EQ(leftInk, 0);
    EXPECT_GT(rightInk, 50);

    Lua(R"(
        local texture = Engine.RenderTexture.New(64, 64)
        local offscreen = Engine.SceneObject.New("Offscreen")
        local canvas = offscreen:AddComponent(Engine.UI.Canvas)
        canvas.referenceResolution = Vector2.New(64, 64)
        Engine.Render.SetCanvasTarget(canvas, texture)
        local fill = Engine.SceneObject.New("Fill")
        fill.transform:SetParent(offscreen.transform)
        local rect = fill:AddComponent(Engine.UI.RectTransform)
        rect.sizeDelta = Vector2.New(64, 64)
        fill:AddComponent(Engine.UI.Image):SetColor(0, 0, 1, 1)
        local raw = button:AddComponent(Engine.UI.RawImage)
        raw.texture = texture
        raw:SetUvRect(0, 0, 1, 1)
        targeted = Engine.Render.GetCanvasTarget(canvas) == texture
        offscreenCanvas = canvas
    )");
    EXPECT_TRUE(G<bool>("targeted"));
    EXPECT_EQ(PixelAt(Render(), 600, 330), (std::array<int, 4>{0, 0, 255, 255}));
    Lua("Engine.Render.SetCanvasTarget(offscreenCanvas, nil)");
    EXPECT_TRUE(Eval<bool>("Engine.Render.GetCanvasTarget(offscreenCanvas) == nil"));
}

// The 200x80 button, tweened by a script from the screen's centre 100 units right and
// faded to half, drawn at three points of the tween.
TEST_F(RenderBindingsTest, AScriptTweensAUiImageThatIsDrawnWhereItIs) {
    Lua(R"(
        local image = button:GetComponent(Engine.UI.Image)
        image:SetColor(1, 0, 0, 1)
        events = {}
        local rect = button:GetComponent(Engine.UI.RectTransform)
        Engine.Tween.DOAnchorPos(rect, Vector2.New(100, 0), 1):SetEase("Linear")
            :OnStart(function() events[#events + 1] = "start" end)
            :OnStepComplete(function() events[#events + 1] = "step" end)
        Engine.Tween.DOFade(image, 0.5, 1):SetEase("Linear")
    )");
    Frame(0.f);  // the tweens join in this frame
    struct Point {
        float seconds;  // more time
        int left;       // the button's left edge in pixels
        int red;        // its red over black
    } points[] = {{0.25f, 565, 223}, {0.25f, 590, 191}, {0.5f, 640, 128}};
    for (const Point& point : points) {
        Frame(point.seconds);
        const RgbaImage frame = Render();
        EXPECT_EQ(PixelAt(frame, point.left, 360), (std::array<int, 4>{point.red, 0, 0, 255}))
            << point.left;
        EXPECT_EQ(PixelAt(frame, point.left - 1, 360), (std::array<int, 4>{0, 0, 0, 255}))
            << point.left;
    }
    EXPECT_EQ(Eval<std::string>("table.concat(events, ' ')"), "start step");
}

// What a script moves, turns, fades, clips and lists through the new members: the button
// moved by its transform, a group fading it, a mask clipping a child, a drop-down's items
// and a world canvas, as drawn and hit.
TEST_F(RenderBindingsTest, ScriptsPlaceGroupAndClipUiThroughTheTransform) {
    Lua(R"(
        button:GetComponent(Engine.UI.Image):SetColor(1, 0, 0, 1)
        local rect = button:GetComponent(Engine.UI.RectTransform)
        button.transform.localPosition = Vector3.New(740, 360, 0)  -- centre 100 right
        moved = rect.anchoredPosition.x
        local group = button:AddComponent(Engine.UI.CanvasGroup)
        group.alpha = 0.5
        button:AddComponent(Engine.UI.RectMask2D)
        local wide = Engine.SceneObject.New("wide")
        wide.transform:SetParent(button.transform, false)
        wide:AddComponent(Engine.UI.RectTransform).sizeDelta = Vector2.New(600, 20)
        wide:AddComponent(Engine.UI.Image):SetColor(0, 1, 0, 1)
        alpha = group.alpha

        local board = Engine.SceneObject.New("Board")
        local canvas = board:AddComponent(Engine.UI.Canvas)
        canvas.renderMode = Engine.UI.RenderMode.WorldSpace
        mode = canvas.renderMode
        local dropdown = button:AddComponent(Engine.UI.Dropdown)
        dropdown.template = rect
        templateSet = dropdown.template == rect
        listShown = dropdown.list
    )");
    EXPECT_FLOAT_EQ(G<float>("moved"), 100.f);
    EXPECT_FLOAT_EQ(G<float>("alpha"), 0.5f);
    EXPECT_EQ(G<int>("mode"), 2);
    EXPECT_TRUE(G<bool>("templateSet"));
    EXPECT_TRUE(Eval<bool>("listShown == nil"));
    const RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 660, 330), (std::array<int, 4>{128, 0, 0, 255}));  // half red
    // The child, half green over the half red.
    EXPECT_EQ(PixelAt(frame, 740, 360), (std::array<int, 4>{64, 128, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 900, 360), (std::array<int, 4>{0, 0, 0, 255}));  // clipped
}

// A one-unit white sprite on "Coin" at the origin; the script adds a camera on the
// screen's right half (640x720 pixels, 72 pixels per unit) and sets the renderer.
TEST_F(RenderBindingsTest, ScriptsDrawASpriteThroughACamera) {
    auto* texture = engine::Texture2D::Create(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            texture->SetPixel(x, y, {1.f, 1.f, 1.f, 1.f});
    texture->Apply();
    engine::SceneObject::Create("Coin")->AddComponent<engine::render::SpriteRenderer>()->SetSprite(
        engine::Sprite::Create(texture, {0.f, 0.f, 4.f, 4.f}, {0.5f, 0.5f}, 4.f));
    Lua(R"(
        button:SetActive(false)
        local object = Engine.SceneObject.New("Camera")
        object.transform.position = Vector3.New(0, 0, -10)
        camera = object:AddComponent(Engine.Camera)
        camera.orthographic = true
        camera.orthographicSize = 5
        camera:SetBackgroundColor(0, 0, 1, 1)
        camera.rect = Vector4.New(0.5, 0, 0.5, 1)
        camera.depth = 2
        Engine.SpriteRenderer.SetSortingLayers({"Default", "Front"})
        local look = Engine.SceneObject.Find("Coin"):GetComponent(Engine.SpriteRenderer)
        look:SetColor(1, 0, 0, 1)
        look.sortingLayerName = "Front"
        look.sortingOrder = 3
        look.flipX = true
        got = table.concat({look.sortingLayerName, look.sortingOrder, tostring(look.flipX),
                            tostring(look.flipY), look.color.x, look.color.y, camera.depth,
                            camera.rect.x, camera.rect.z, camera.clearFlags,
                            camera.pixelRect.x}, " ")
        added = Engine.SceneObject.New("Other"):AddComponent("Engine.SpriteRenderer") ~= nil
    )");
    engine::render::SpriteRenderer::SetSortingLayers({"Default"});
    EXPECT_EQ(G<std::string>("got"), "Front 3 true false 1 0 2 0.5 0.5 0 640");
    EXPECT_TRUE(G<bool>("added"));
    RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 960, 360), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 924, 324), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(frame, 923, 360), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(frame, 300, 360), (std::array<int, 4>{0, 0, 0, 255}));
    Lua("camera.clearFlags = Engine.CameraClearFlags.Nothing");
    EXPECT_EQ(PixelAt(Render(), 923, 360), (std::array<int, 4>{0, 0, 0, 255}));
}

// A font from a bundle: texts drawn and measured with it, and what a text needs to show
// whole; sources placed between the speakers.
TEST_F(RenderBindingsTest, ScriptsChooseABundledFontMeasureTextsAndPanSources) {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", std::ios::binary);
    const std::vector<std::uint8_t> serif{std::istreambuf_iterator<char>(in), {}};
    engine::BundleWriter writer;
    writer.Add("serif", "Font", serif);
    const std::filesystem::path bundle = std::filesystem::temp_directory_path() /
                                         ("fonts-" + std::to_string(::getpid()) + ".bundle");
    {
        const std::vector<std::uint8_t> bytes = writer.Build();
        std::ofstream(bundle, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    Lua("bundlePath = '" + bundle.string() + "'");
    Lua(R"(
        local label = Engine.SceneObject.New("Label")
        label.transform:SetParent(button.transform)
        label:AddComponent(Engine.UI.RectTransform).sizeDelta = Vector2.New(200, 80)
        text = label:AddComponent(Engine.UI.Text)
        text.text = "Wide words wrap here"
        text.fontSize = 30
        sansWidth = text.preferredWidth
        local fonts = Engine.AssetBundle.LoadFromFile(bundlePath)
        font = fonts:LoadAsset("serif")
        typedSame = fonts:LoadAsset("serif", Engine.Font) == font
        text.font = font
        sameFont = text.font == font
        serifWidth = text.preferredWidth
        wrappedHeight = text.preferredHeight
        text.horizontalOverflow = 1
        lineHeight = text.preferredHeight
        local source = Engine.SceneObject.New("Speaker"):AddComponent(Engine.AudioSource)
        source.panStereo = -3
        pan = source.panStereo
    )");
    std::filesystem::remove(bundle);
    EXPECT_TRUE(G<bool>("sameFont"));
    EXPECT_TRUE(G<bool>("typedSame")) << "a font asked for by its type";
    EXPECT_GT(G<float>("sansWidth"), 200.f);
    EXPECT_NE(G<float>("serifWidth"), G<float>("sansWidth"));
    const float lines = G<float>("wrappedHeight") / G<float>("lineHeight");
    EXPECT_GE(lines, 2.f);
    EXPECT_FLOAT_EQ(lines, std::round(lines));
    EXPECT_EQ(G<float>("pan"), -1.f);
    const RgbaImage withSerif = Render();
    Lua("text.font = nil");
    EXPECT_NE(Render().rgba, withSerif.rgba) << "the bundled font draws other glyphs";
}

}  // namespace
}  // namespace Tessel::testing
