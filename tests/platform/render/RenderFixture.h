/*
 * Builds small UI scenes in code and draws them into a picture in memory whose pixels tests can
 * read. SetUp makes an empty 320x240 canvas; tests hang elements under it, give them textures or
 * sprites, then call Render. Render draws the scene as it stands, so a test may change an element
 * and draw again. Render targets and the screen size are static and outlive a test, which is why
 * TearDown puts them back.
 */
#pragma once
// A canvas on a small screen (one canvas unit per pixel), elements placed by their
// lower-left corner, textures made from a few colours, and pixel probes.

#include <initializer_list>
#include <string>

#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/SceneObject.h"
#include "platform/render/Rasterizer.h"
#include "platform/render/RenderTargets.h"
#include "platform/render/UiRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "tests/platform/engine/EngineFixture.h"

namespace rendertest {

using engine::Color;
using engine::RgbaImage;
using engine::SceneObject;
using engine::Vector2;
namespace ui = engine::ui;
namespace render = engine::render;

// The channels are ints, since bytes would be printed as characters in a failure message.
struct Rgba8 {
    int r, g, b, a;
    friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

// GoogleTest prints the two sides of a failed EXPECT_EQ through this operator.
inline std::ostream& operator<<(std::ostream& out, const Rgba8& c) {
    return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

inline Rgba8 PixelAt(const RgbaImage& image, int x, int y) {
    // No bounds check: x and y must lie inside the picture. Row 0 is the bottom of a rendered
    // scene, as in canvas coordinates.
    const std::uint8_t* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

constexpr Color kRed{1.f, 0.f, 0.f, 1.f};
constexpr Color kGreen{0.f, 1.f, 0.f, 1.f};
constexpr Color kBlue{0.f, 0.f, 1.f, 1.f};
constexpr Color kWhite{1.f, 1.f, 1.f, 1.f};

class RenderTest : public enginetest::EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        canvas_ = SceneObject::Create("Canvas")->AddComponent<ui::Canvas>();
        // Must stay equal to Render's default size, because tests probe pixels at the coordinates
        // they gave their elements.
        canvas_->SetReferenceResolution({320.f, 240.f});
    }
    void TearDown() override {
        render::RenderTargets::Reset();
        EngineTest::TearDown();
        ui::Screen::SetSize({1280.f, 720.f});
    }

    RgbaImage Render(int width = 320, int height = 240) {
        RgbaImage frame = render::MakeFrame(width, height, {});
        render::UiRenderer().RenderFrame(frame);
        return frame;
    }

    // An element whose lower-left corner is at (x, y) of its parent, w by h.
    SceneObject* Element(const std::string& name, float x, float y, float w, float h,
                         SceneObject* parent = nullptr) {
        SceneObject* parentObject = parent ? parent : &canvas_->sceneObject();
        auto* object = SceneObject::Create(name, &parentObject->node());
        auto* rect = object->AddComponent<ui::RectTransform>();
        // With both anchors and the pivot at zero, the position runs from the parent's lower-left
        // corner to the element's own, and the size delta is the whole size. Element at (10, 20)
        // sized 30 by 40 covers x 10..40 and y 20..60.
        rect->SetAnchorMin({0.f, 0.f});
        rect->SetAnchorMax({0.f, 0.f});
        rect->SetPivot({0.f, 0.f});
        rect->SetAnchoredPosition({x, y});
        rect->SetSizeDelta({w, h});
        return object;
    }
    ui::Image* ImageAt(const std::string& name, float x, float y, float w, float h, Color color,
                       SceneObject* parent = nullptr) {
        auto* image = Element(name, x, y, w, h, parent)->AddComponent<ui::Image>();
        image->SetColor(color);
        return image;
    }

    // A texture filled by `paint(x, y)`, sampled by nearest texel.
    template <typename Paint>
    static engine::Texture2D* MakeTexture(int width, int height, Paint paint) {
        auto* texture = engine::Texture2D::Create(width, height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                texture->SetPixel(x, y, paint(x, y));
        texture->Apply();
        // Blending between texels would mix colours at the borders of a stretched texture, and
        // probes for exact colours would fail.
        texture->SetFilterMode(engine::FilterMode::Point);
        return texture;
    }
    static engine::Sprite* WholeSprite(engine::Texture2D* texture) {
        return engine::Sprite::Create(
            texture,
            {0.f, 0.f, static_cast<float>(texture->width()), static_cast<float>(texture->height())},
            {0.5f, 0.5f});
    }

    ui::Canvas* canvas_ = nullptr;
};

}  // namespace rendertest
