// The fixture scenes against their committed reference pictures, and the same scene
// drawn twice giving the same bytes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/platform/render/RenderFixture.h"
#include "tests/support/ReferenceImage.h"

namespace rendertest {
namespace {

constexpr int kTolerance = 2;

std::filesystem::path Reference(const std::string& name) {
    return std::filesystem::path(std::getenv("TESSEL_SOURCE_DIR")) /
           "tests/platform/render/reference" / (name + ".png");
}

class ReferenceSceneTest : public RenderTest {
  protected:
    // Each element kind: plain tint, a sprite and a tinted sprite, a nine-sliced frame
    // stretched wide, a rotated bar, two half-transparent squares overlapping, a raw
    // image showing a quarter of a texture, a hidden object and a mirrored sprite.
    void BuildElements() {
        auto* background = ImageAt("Background", 0.f, 0.f, 0.f, 0.f, {0.1f, 0.12f, 0.2f, 1.f});
        Stretch(background->sceneObject());

        auto* checker = MakeTexture(8, 8, [](int x, int y) {
            return ((x / 2 + y / 2) % 2) ? kWhite : Color{0.2f, 0.6f, 1.f, 1.f};
        });
        ImageAt("Checker", 10.f, 160.f, 64.f, 64.f, kWhite)->SetSprite(WholeSprite(checker));
        ImageAt("Tinted", 84.f, 160.f, 64.f, 64.f, {1.f, 0.6f, 0.2f, 1.f})
            ->SetSprite(WholeSprite(checker));

        auto* sliced = ImageAt("Sliced", 160.f, 170.f, 140.f, 50.f, kWhite);
        sliced->SetSprite(WholeSprite(FrameTexture()));
        sliced->SetImageType(ui::ImageType::Sliced);
        sliced->SetBorder({3.f, 3.f, 3.f, 3.f});

        auto* bar = ImageAt("Rotated", 0.f, 0.f, 100.f, 24.f, {1.f, 0.9f, 0.1f, 1.f});
        auto* barRect = bar->sceneObject().GetComponent<ui::RectTransform>();
        barRect->SetPivot({0.5f, 0.5f});
        barRect->SetAnchoredPosition({70.f, 82.f});
        bar->node().SetLocalEulerAngles({0.f, 0.f, 30.f});

        ImageAt("HalfRed", 140.f, 30.f, 60.f, 60.f, {1.f, 0.f, 0.f, 0.5f});
        ImageAt("HalfBlue", 170.f, 60.f, 60.f, 60.f, {0.f, 0.f, 1.f, 0.5f});

        auto* raw = Element("Raw", 245.f, 30.f, 60.f, 60.f)->AddComponent<ui::RawImage>();
        raw->SetTexture(checker);
        raw->SetUvRect({0.f, 0.f, 0.5f, 0.5f});

        ImageAt("Hidden", 0.f, 0.f, 320.f, 240.f, kRed)->sceneObject().SetActive(false);

        // Red on the texture's left; mirrored about its left edge it shows on the right.
        auto* mirrored = ImageAt("Mirrored", 60.f, 110.f, 40.f, 40.f, kWhite);
        mirrored->SetSprite(
            WholeSprite(MakeTexture(4, 4, [](int x, int) { return x == 0 ? kRed : kWhite; })));
        mirrored->node().SetLocalScale({-1.f, 1.f, 1.f});
    }

    // Labels in three alignments over their boxes, a wrapped paragraph and one that runs on.
    void BuildTexts() {
        Stretch(
            ImageAt("Background", 0.f, 0.f, 0.f, 0.f, {0.95f, 0.95f, 0.9f, 1.f})->sceneObject());
        struct Label {
            const char* name;
            ui::TextAnchor anchor;
            float x;
        };
        for (const Label& label : {Label{"UpperLeft", ui::TextAnchor::UpperLeft, 10.f},
                                   Label{"MiddleCenter", ui::TextAnchor::MiddleCenter, 115.f},
                                   Label{"LowerRight", ui::TextAnchor::LowerRight, 220.f}}) {
            auto* box = ImageAt(label.name, label.x, 150.f, 90.f, 80.f, {0.8f, 0.85f, 1.f, 1.f});
            AddText(box->sceneObject(), label.name, 14, label.anchor, kBlue);
        }
        auto* paragraph = ImageAt("Paragraph", 10.f, 20.f, 140.f, 110.f, {1.f, 1.f, 1.f, 1.f});
        AddText(paragraph->sceneObject(), "The quick brown fox jumps over the lazy dog.", 18,
                ui::TextAnchor::UpperLeft, {0.1f, 0.1f, 0.1f, 1.f});
        auto* runOn = ImageAt("RunOn", 170.f, 90.f, 60.f, 30.f, {1.f, 0.9f, 0.9f, 1.f});
        AddText(runOn->sceneObject(), "Runs past its box", 16, ui::TextAnchor::MiddleLeft,
                {0.6f, 0.f, 0.f, 1.f})
            ->SetHorizontalOverflow(ui::HorizontalWrapMode::Overflow);
        auto* turned = ImageAt("Turned", 190.f, 20.f, 110.f, 40.f, {0.9f, 1.f, 0.9f, 1.f});
        turned->node().SetLocalEulerAngles({0.f, 0.f, 15.f});
        AddText(turned->sceneObject(), "Half & turned", 16, ui::TextAnchor::MiddleCenter,
                {0.f, 0.4f, 0.f, 0.5f});
    }

    static engine::Texture2D* FrameTexture() {
        // 12x12: green 3-pixel corners, red edges, white middle.
        return MakeTexture(12, 12, [](int x, int y) {
            const bool edgeX = x < 3 || x >= 9, edgeY = y < 3 || y >= 9;
            return edgeX && edgeY ? kGreen : (edgeX || edgeY ? kRed : kWhite);
        });
    }
    static void Stretch(SceneObject& object) {
        auto* rect = object.GetComponent<ui::RectTransform>();
        rect->SetAnchorMin({0.f, 0.f});
        rect->SetAnchorMax({1.f, 1.f});
        rect->SetSizeDelta({0.f, 0.f});
    }
    static ui::Text* AddText(SceneObject& parent, const std::string& content, int size,
                             ui::TextAnchor anchor, Color color) {
        auto* object = SceneObject::Create("Label", &parent.node());
        object->AddComponent<ui::RectTransform>();
        Stretch(*object);
        auto* text = object->AddComponent<ui::Text>();
        text->SetText(content);
        text->SetFontSize(size);
        text->SetAlignment(anchor);
        text->SetColor(color);
        return text;
    }
};

TEST_F(ReferenceSceneTest, ElementsMatchTheirReference) {
    BuildElements();
    EXPECT_TRUE(Tessel::testing::MatchesReference(Render(), Reference("elements"), kTolerance));
}

TEST_F(ReferenceSceneTest, TextsMatchTheirReference) {
    ASSERT_NE(render::Font::Default(), nullptr) << "the default font is missing";
    BuildTexts();
    EXPECT_TRUE(Tessel::testing::MatchesReference(Render(), Reference("texts"), kTolerance));
}

TEST_F(ReferenceSceneTest, TheSameSceneGivesTheSameBytes) {
    BuildElements();
    BuildTexts();
    const std::vector<std::uint8_t> first = engine::EncodePng(Render());
    EXPECT_EQ(engine::EncodePng(Render()), first);
}

// A nine-sliced image keeps its corners at the border's size however far it stretches.
TEST_F(ReferenceSceneTest, SlicedCornersKeepTheirSize) {
    auto* sliced = ImageAt("Sliced", 10.f, 10.f, 200.f, 40.f, kWhite);
    sliced->SetSprite(WholeSprite(FrameTexture()));
    sliced->SetImageType(ui::ImageType::Sliced);
    sliced->SetBorder({3.f, 3.f, 3.f, 3.f});
    const RgbaImage frame = Render();
    EXPECT_EQ(PixelAt(frame, 12, 12), (Rgba8{0, 255, 0, 255}));       // lower-left corner
    EXPECT_EQ(PixelAt(frame, 13, 11), (Rgba8{255, 0, 0, 255}));       // bottom edge just past it
    EXPECT_EQ(PixelAt(frame, 207, 47), (Rgba8{0, 255, 0, 255}));      // upper-right corner
    EXPECT_EQ(PixelAt(frame, 110, 30), (Rgba8{255, 255, 255, 255}));  // stretched middle
    EXPECT_EQ(PixelAt(frame, 11, 30), (Rgba8{255, 0, 0, 255}));       // left edge
    // Simple, the same sprite stretches its corners with it (12 pixels become 50).
    sliced->SetImageType(ui::ImageType::Simple);
    EXPECT_EQ(PixelAt(Render(), 13, 11), (Rgba8{0, 255, 0, 255}));
}

}  // namespace
}  // namespace rendertest
