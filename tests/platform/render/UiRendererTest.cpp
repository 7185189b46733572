// What the renderer draws of a canvas: hierarchy order, active flags and enabled
// graphics, canvas order and scaling, render textures and text placement.

#include <gtest/gtest.h>

#include "platform/assets/RenderTexture.h"
#include "tests/platform/render/RenderFixture.h"

namespace rendertest {
namespace {

constexpr Rgba8 kRed8{255, 0, 0, 255};
constexpr Rgba8 kGreen8{0, 255, 0, 255};
constexpr Rgba8 kBlue8{0, 0, 255, 255};
constexpr Rgba8 kBlack8{0, 0, 0, 255};

using UiRendererTest = RenderTest;

TEST_F(UiRendererTest, LaterSiblingsAndChildrenDrawOnTop) {
    auto* parent = ImageAt("Parent", 10.f, 10.f, 50.f, 50.f, kRed);
    ImageAt("Child", 0.f, 0.f, 20.f, 20.f, kGreen, &parent->sceneObject());
    ImageAt("Sibling", 30.f, 30.f, 50.f, 50.f, kBlue);
    const RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 15, 15), kGreen8);  // child over its parent
    EXPECT_EQ(PixelAt(frame, 45, 45), kBlue8);   // later sibling over the parent
    EXPECT_EQ(PixelAt(frame, 15, 45), kRed8);
    EXPECT_EQ(PixelAt(frame, 5, 5), kBlack8);  // the screen's clear colour
}

TEST_F(UiRendererTest, InactiveObjectsAndDisabledGraphicsAreNotDrawn) {
    auto* hidden = ImageAt("Hidden", 0.f, 0.f, 40.f, 40.f, kRed);
    ImageAt("UnderHidden", 0.f, 0.f, 40.f, 40.f, kRed, &hidden->sceneObject());
    hidden->sceneObject().SetActive(false);
    auto* disabled = ImageAt("Disabled", 100.f, 0.f, 40.f, 40.f, kRed);
    disabled->SetEnabled(false);
    ImageAt("UnderDisabled", 10.f, 10.f, 10.f, 10.f, kGreen, &disabled->sceneObject());
    const RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 20, 20), kBlack8);
    EXPECT_EQ(PixelAt(frame, 105, 5), kBlack8);
    EXPECT_EQ(PixelAt(frame, 115, 15), kGreen8);  // the children of a disabled graphic show
}

TEST_F(UiRendererTest, CanvasesDrawBySortingOrderThenByAge) {
    auto* top = SceneObject::Create("Top")->AddComponent<ui::Canvas>();
    top->SetReferenceResolution({320.f, 240.f});
    top->SetSortingOrder(5);
    auto* same = SceneObject::Create("Same")->AddComponent<ui::Canvas>();
    same->SetReferenceResolution({320.f, 240.f});
    ImageAt("Under", 0.f, 0.f, 100.f, 100.f, kRed);
    auto put = [](ui::Canvas* canvas, Color color) {
        auto* object = SceneObject::Create("Square", &canvas->node());
        auto* rect = object->AddComponent<ui::RectTransform>();
        rect->SetAnchorMin({0.f, 0.f});
        rect->SetAnchorMax({0.f, 0.f});
        rect->SetPivot({0.f, 0.f});
        rect->SetSizeDelta({50.f, 50.f});
        object->AddComponent<ui::Image>()->SetColor(color);
    };
    put(top, kBlue);    // made before the others' squares, drawn last by its order
    put(same, kGreen);  // same order as the first canvas, made later: drawn above it
    const RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 10, 10), kBlue8);
    EXPECT_EQ(PixelAt(frame, 75, 75), kRed8);
    top->SetSortingOrder(-1);
    EXPECT_EQ(PixelAt(Render(), 10, 10), kGreen8);
}

TEST_F(UiRendererTest, TheCanvasScalesToTheFrame) {
    ImageAt("Square", 160.f, 120.f, 160.f, 120.f, kRed);  // the upper-right quarter
    const RgbaImage frame = Render(640, 480);
    EXPECT_EQ(PixelAt(frame, 321, 241), kRed8);
    EXPECT_EQ(PixelAt(frame, 318, 238), kBlack8);
    EXPECT_EQ(PixelAt(frame, 639, 479), kRed8);
}

TEST_F(UiRendererTest, ACanvasDrawsIntoARenderTextureThatARawImageShows) {
    auto* texture = engine::RenderTexture::Create(32, 32);
    auto* offscreen = SceneObject::Create("Offscreen")->AddComponent<ui::Canvas>();
    offscreen->SetReferenceResolution({32.f, 32.f});
    render::RenderTargets::SetCanvasTarget(*offscreen, texture);
    auto* left = SceneObject::Create("Left", &offscreen->node());
    auto* rect = left->AddComponent<ui::RectTransform>();
    rect->SetAnchorMin({0.f, 0.f});
    rect->SetAnchorMax({0.5f, 1.f});
    rect->SetSizeDelta({0.f, 0.f});
    rect->SetPivot({0.f, 0.f});
    left->AddComponent<ui::Image>()->SetColor(kGreen);

    auto* raw = Element("Shown", 0.f, 0.f, 64.f, 64.f)->AddComponent<ui::RawImage>();
    raw->SetTexture(texture);
    texture->SetFilterMode(engine::FilterMode::Point);
    const RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 10, 10), kGreen8);    // the offscreen canvas's left half
    EXPECT_EQ(PixelAt(frame, 50, 10), kBlack8);    // its transparent right half
    EXPECT_EQ(PixelAt(frame, 100, 100), kBlack8);  // the offscreen canvas is not on screen
    // Drawn again, the texture was cleared first: no trace of an element moved away.
    left->SetActive(false);
    EXPECT_EQ(PixelAt(Render(), 10, 10), kBlack8);

    render::RenderTargets::SetCanvasTarget(*offscreen, nullptr);
    left->SetActive(true);
    EXPECT_EQ(PixelAt(Render(), 100, 100), kGreen8);  // back on the screen, scaled up
}

TEST_F(UiRendererTest, TextIsPlacedByItsAlignment) {
    ASSERT_NE(render::Font::Default(), nullptr);
    // The ink's bounding box of one word in a 200x100 box at (50, 50), per alignment.
    struct Case {
        ui::TextAnchor anchor;
        bool nearLeft, nearRight, nearTop, nearBottom;
    } cases[] = {
        {ui::TextAnchor::UpperLeft, true, false, true, false},
        {ui::TextAnchor::MiddleCenter, false, false, false, false},
        {ui::TextAnchor::LowerRight, false, true, false, true},
    };
    auto* box = Element("Box", 50.f, 50.f, 200.f, 100.f);
    auto* text = box->AddComponent<ui::Text>();
    text->SetText("Wig");
    text->SetFontSize(20);
    text->SetColor(kWhite);
    for (const Case& c : cases) {
        text->SetAlignment(c.anchor);
        const RgbaImage frame = Render();
        int minX = 320, maxX = -1, minY = 240, maxY = -1;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                if (PixelAt(frame, x, y).r > 128)
                    minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y),
                    maxY = std::max(maxY, y);
        ASSERT_GE(maxX, 0) << "nothing drawn";
        EXPECT_GE(minX, 50);
        EXPECT_LT(maxX, 250);
        EXPECT_EQ(minX - 50 < 6, c.nearLeft) << minX;
        EXPECT_EQ(250 - maxX < 6, c.nearRight) << maxX;
        EXPECT_EQ(150 - maxY < 8, c.nearTop) << maxY;
        EXPECT_EQ(minY - 50 < 8, c.nearBottom) << minY;
        if (c.anchor == ui::TextAnchor::MiddleCenter) {
            EXPECT_LE(std::abs((minX + maxX) / 2 - 150), 2);
        }
    }
}

// The ink of a frame: how many pixels are lit, and their box.
struct Ink {
    int pixels = 0;
    int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
};
Ink InkOf(const RgbaImage& frame, bool (*lit)(const Rgba8&)) {
    Ink ink;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (lit(PixelAt(frame, x, y))) {
                ++ink.pixels;
                ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
                ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            }
    return ink;
}
bool AnyInk(const Rgba8& c) {
    return c.r + c.g + c.b > 128;
}

// Rich-text tags change the colour, size, weight and slant of what they enclose; the
// rest is drawn as the plain text is.
TEST_F(UiRendererTest, RichTextTagsStyleTheGlyphs) {
    auto* box = Element("Box", 20.f, 100.f, 280.f, 60.f);
    auto* text = box->AddComponent<ui::Text>();
    text->SetFontSize(24);
    text->SetColor(kWhite);
    text->SetText("<color=#ff0000>II</color><color=#0000ff>II</color>");
    const RgbaImage coloured = Render();
    const Ink red = InkOf(coloured, [](const Rgba8& c) { return c.r > 128 && c.b < 64; });
    const Ink blue = InkOf(coloured, [](const Rgba8& c) { return c.b > 128 && c.r < 64; });
    ASSERT_GT(red.pixels, 0);
    ASSERT_GT(blue.pixels, 0);
    EXPECT_LT(red.maxX, blue.minX) << "red on the left, blue on the right";

    text->SetText("IIII");
    const Ink plain = InkOf(Render(), AnyInk);
    text->SetText("<b>IIII</b>");
    const Ink bold = InkOf(Render(), AnyInk);
    text->SetText("<i>IIII</i>");
    const Ink italic = InkOf(Render(), AnyInk);
    text->SetText("<size=48>IIII</size>");
    const Ink large = InkOf(Render(), AnyInk);
    EXPECT_GT(bold.pixels, plain.pixels);
    EXPECT_GT(bold.maxX, plain.maxX);
    EXPECT_EQ(italic.minY, plain.minY) << "leaning about the baseline";
    EXPECT_GT(italic.maxX, plain.maxX) << "the tops lean right";
    EXPECT_GT(large.maxY - large.minY, 3 * (plain.maxY - plain.minY) / 2);
}

}  // namespace
}  // namespace rendertest
