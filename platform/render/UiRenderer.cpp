#include "platform/render/UiRenderer.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/assets/RenderTexture.h"
#include "platform/assets/Texture2D.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/render/DrawList.h"
#include "platform/render/Rasterizer.h"
#include "platform/render/RenderTargets.h"
#include "platform/render/TextLayout.h"
#include "platform/render/TextureSource.h"
#include "platform/render/WorldRenderer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace engine::render {

namespace {

// Lays canvases out for a screen of the target's size while one is drawn.
class ScreenSizeScope {
  public:
    explicit ScreenSizeScope(const RgbaImage& target) : previous_(ui::Screen::size()) {
        ui::Screen::SetSize({static_cast<float>(target.width), static_cast<float>(target.height)});
    }
    ~ScreenSizeScope() { ui::Screen::SetSize(previous_); }
    ScreenSizeScope(const ScreenSizeScope&) = delete;
    ScreenSizeScope& operator=(const ScreenSizeScope&) = delete;

  private:
    Vector2 previous_;
};

template <typename T>
const T* EnabledComponent(const SceneObject& object) {
    const T* found = object.GetComponent<T>();
    return found && found->alive() && found->enabled() ? found : nullptr;
}

// Three cuts of one side of a nine-sliced image: where the border parts end, with
// borders that do not fit shrunk in proportion.
struct Cuts {
    float at[4];
};
Cuts CutSide(float start, float length, float first, float last) {
    const float total = first + last;
    if (total > length && total > 0.f) {
        first *= length / total;
        last *= length / total;
    }
    return {{start, start + first, start + length - last, start + length}};
}

}  // namespace

int UiRenderer::MachineThreads() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

void UiRenderer::SetThreads(int threads) {
    threads_ = std::clamp(threads, 1, kMaxThreads);
}

void UiRenderer::RenderFrame(RgbaImage& frame) {
    const std::vector<ui::Canvas*> canvases = ui::Canvas::InDrawingOrder();
    std::vector<RenderTexture*> cleared;
    for (const ui::Canvas* canvas : canvases) {
        RenderTexture* texture = RenderTargets::TargetOf(*canvas);
        if (!texture)
            continue;
        RgbaImage& pixels = RenderTargets::Ensure(*texture);
        if (std::find(cleared.begin(), cleared.end(), texture) == cleared.end()) {
            Clear(pixels, {});
            cleared.push_back(texture);
        }
        RenderCanvas(*canvas, pixels);
    }
    DrawList list;
    list.Clear({0.f, 0.f, 0.f, 1.f});
    const auto onScreen = [](const ui::Canvas* canvas) {
        return !RenderTargets::TargetOf(*canvas);
    };
    {
        const ScreenSizeScope screen(frame);
        for (const Camera* camera : Camera::allInDrawingOrder()) {
            WorldRenderer::RenderCamera(*camera, list);
            for (const ui::Canvas* canvas : canvases)
                if (onScreen(canvas) && canvas->drawingCamera() == camera)
                    Collect(*canvas, frame, list, WorldRenderer::ViewportOf(*camera));
        }
    }
    for (const ui::Canvas* canvas : canvases)
        if (onScreen(canvas) && !canvas->drawingCamera())
            Collect(*canvas, frame, list);
    list.Execute(frame, threads_);
}

void UiRenderer::RenderCanvas(const ui::Canvas& canvas, RgbaImage& target) {
    DrawList list;
    Collect(canvas, target, list);
    list.Execute(target, threads_);
}

void UiRenderer::Collect(const ui::Canvas& canvas, const RgbaImage& target, DrawList& list,
                         PixelBox clip) {
    const ScreenSizeScope screen(target);
    const Rect area = ui::CanvasFrame(canvas).local;
    const Affine2D toPixels = canvas.canvasToScreen();
    if (toPixels.determinant() == 0.f)
        return;  // a world canvas no camera sees, or one seen edge-on
    for (const Node* child : canvas.node().children())
        Visit(*child, area, toPixels, {1.f, clip}, list);
}

namespace {

// The pixels a mask's rectangle covers (its bounds when turned), within `outer`.
PixelBox ClipTo(const Rect& rect, const Affine2D& toPixels, PixelBox outer) {
    const Vector2 corners[4] = {toPixels.Apply({rect.x, rect.y}),
                                toPixels.Apply({rect.x + rect.width, rect.y}),
                                toPixels.Apply({rect.x, rect.y + rect.height}),
                                toPixels.Apply({rect.x + rect.width, rect.y + rect.height})};
    float minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Vector2& corner : corners) {
        minX = std::min(minX, corner.x), maxX = std::max(maxX, corner.x);
        minY = std::min(minY, corner.y), maxY = std::max(maxY, corner.y);
    }
    const auto pixel = [](float at) {
        return static_cast<int>(std::clamp(std::round(at), -1e9f, 1e9f));
    };
    return {std::max(outer.x0, pixel(minX)), std::max(outer.y0, pixel(minY)),
            std::min(outer.x1, pixel(maxX)), std::min(outer.y1, pixel(maxY))};
}

}  // namespace

void UiRenderer::Visit(const Node& node, const Rect& parentRect, const Affine2D& parentToPixels,
                       Paint paint, DrawList& target) {
    const SceneObject& object = node.sceneObject();
    if (!object.activeInHierarchy())
        return;
    Rect rect = parentRect;
    Affine2D toPixels = parentToPixels;
    const ui::RectTransform* layout = ui::PlacingRect(node);
    if (layout) {
        toPixels = parentToPixels * layout->ToParent(parentRect);
        rect = layout->RectIn(parentRect);
        if (const ui::CanvasGroup* group = layout->group())
            paint.alpha *= group->alpha();
    } else if (node.placement()) {
        return;  // a nested canvas is a layer of its own
    } else {
        toPixels = parentToPixels * ui::NodeToParent(node);
    }
    if (paint.alpha <= 0.f)
        return;
    if (const auto* image = EnabledComponent<ui::Image>(object))
        DrawImage(*image, rect, toPixels, paint, target);
    if (const auto* raw = EnabledComponent<ui::RawImage>(object))
        DrawRawImage(*raw, rect, toPixels, paint, target);
    if (const auto* text = EnabledComponent<ui::Text>(object))
        DrawText(*text, rect, toPixels, paint, target);
    if (layout && layout->clipsChildren()) {
        paint.clip = ClipTo(rect, toPixels, paint.clip);
        if (paint.clip.x0 >= paint.clip.x1 || paint.clip.y0 >= paint.clip.y1)
            return;
    }
    for (const Node* child : node.children())
        Visit(*child, rect, toPixels, paint, target);
}

void UiRenderer::DrawImage(const ui::Image& image, const Rect& rect, const Affine2D& toPixels,
                           const Paint& paint, DrawList& target) {
    const Color tint = paint.Tint(image.color());
    const Sprite* sprite = image.sprite();
    const Texture2D* texture = sprite ? sprite->texture() : nullptr;
    if (!texture) {
        target.Quad(toPixels, {rect, {0.f, 0.f, 1.f, 1.f}, tint}, PixelSource::White(), paint.clip);
        return;
    }
    // Never reads past the sprite's rect: an atlas's neighbouring sprites stay out.
    const PixelSource source = SourceOf(texture).Within(sprite->rect());
    const float width = static_cast<float>(texture->width());
    const float height = static_cast<float>(texture->height());
    const Rect area = sprite->rect();
    const Rect uv{area.x / width, area.y / height, area.width / width, area.height / height};
    if (image.imageType() != ui::ImageType::Sliced) {
        target.Quad(toPixels, {rect, uv, tint}, source, paint.clip);
        return;
    }
    // Border sizes in canvas units: sprite pixels at 100 pixels per unit are canvas units.
    const ui::SliceBorder border = image.border();
    const float unitsPerPixel = 100.f / sprite->pixelsPerUnit();
    const Cuts xs =
        CutSide(rect.x, rect.width, border.left * unitsPerPixel, border.right * unitsPerPixel);
    const Cuts ys =
        CutSide(rect.y, rect.height, border.bottom * unitsPerPixel, border.top * unitsPerPixel);
    const float us[4] = {uv.x, (area.x + border.left) / width,
                         (area.x + area.width - border.right) / width, uv.x + uv.width};
    const float vs[4] = {uv.y, (area.y + border.bottom) / height,
                         (area.y + area.height - border.top) / height, uv.y + uv.height};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const Rect piece{xs.at[column], ys.at[row], xs.at[column + 1] - xs.at[column],
                             ys.at[row + 1] - ys.at[row]};
            const Rect pieceUv{us[column], vs[row], us[column + 1] - us[column],
                               vs[row + 1] - vs[row]};
            target.Quad(toPixels, {piece, pieceUv, tint}, source, paint.clip);
        }
}

void UiRenderer::DrawRawImage(const ui::RawImage& image, const Rect& rect, const Affine2D& toPixels,
                              const Paint& paint, DrawList& target) {
    const Texture* texture = image.texture();
    const PixelSource source = texture ? SourceOf(texture) : PixelSource::White();
    target.Quad(toPixels, {rect, image.uvRect(), paint.Tint(image.color())}, source, paint.clip);
}

Font* UiRenderer::FontOf(const ui::Text& text) const {
    if (const FontAsset* asset = text.font())
        if (Font* font = Font::Of(*asset))
            return font;
    return font_;
}

void UiRenderer::DrawText(const ui::Text& text, const Rect& rect, const Affine2D& toPixels,
                          const Paint& paint, DrawList& target) {
    const float scale = toPixels.linearScale();
    const int pixelSize = static_cast<int>(std::lround(text.fontSize() * scale));
    Font* font = FontOf(text);
    if (!font || text.text().empty() || pixelSize < 1 || pixelSize > kMaxPixelSize)
        return;
    // Laid out in target pixels, so glyphs are rasterised at the size they are shown.
    const float boxWidth = rect.width * scale;
    const float boxHeight = rect.height * scale;
    const StyledText styled = ParseRichText(text.text(), {pixelSize, text.color()}, scale);
    const std::vector<TextLine> lines = LayoutText(
        styled, *font, boxWidth, text.horizontalOverflow() == ui::HorizontalWrapMode::Wrap);
    const float blockHeight = MeasureLines(lines).y;
    const int anchor = static_cast<int>(text.alignment());
    const int column = anchor % 3, row = anchor / 3;
    const float blockTop = row == 0   ? boxHeight
                           : row == 1 ? (boxHeight + blockHeight) / 2.f
                                      : blockHeight;
    float lineTop = blockTop;
    for (const TextLine& line : lines) {
        const float baseline = std::round(lineTop - line.ascent);
        const float start = std::round(column == 0   ? 0.f
                                       : column == 1 ? (boxWidth - line.width) / 2.f
                                                     : boxWidth - line.width);
        for (const PlacedGlyph& placed : line.glyphs) {
            const TextStyle& style = styled.styles[placed.style];
            if (style.pixelSize > kMaxPixelSize)
                continue;
            const Glyph& glyph = font->GlyphOf(placed.codepoint, style.pixelSize);
            if (glyph.alpha.empty())
                continue;
            const float x = start + std::round(placed.x) + glyph.left;
            const float y = baseline + glyph.bottom;
            Rect local{rect.x + x / scale, rect.y + y / scale,
                       static_cast<float>(glyph.width) / scale,
                       static_cast<float>(glyph.height) / scale};
            // Italics lean right above the baseline; bold is the glyph drawn again a little
            // to the right.
            const float baselineY = rect.y + baseline / scale;
            const Affine2D map =
                style.italic
                    ? toPixels *
                          Affine2D{1.f, 0.f, kItalicSlant, 1.f, -kItalicSlant * baselineY, 0.f}
                    : toPixels;
            const PixelSource source{glyph.alpha.data(), glyph.width, glyph.height, 1, false};
            target.CopyQuad(map, {local, {0.f, 0.f, 1.f, 1.f}, paint.Tint(style.color)}, source,
                            paint.clip);
            if (style.bold) {
                local.x += BoldWidening(style.pixelSize) / scale;
                target.CopyQuad(map, {local, {0.f, 0.f, 1.f, 1.f}, paint.Tint(style.color)}, source,
                                paint.clip);
            }
        }
        lineTop -= std::round(line.height);
    }
}

}  // namespace engine::render
