#pragma once
// Draws a frame: what each camera sees (WorldRenderer.h) followed by the canvases drawn
// through it (camera and world canvases, clipped to its viewport), then on top the
// screen-overlay canvases: each enabled canvas in sorting order (among equal orders the one made
// first is drawn first), its elements in hierarchy order, skipping inactive objects and disabled
// graphics. An element's space is its node's placement (RectTransform.h): its layout,
// turned about its pivot by its node's rotation and scaled by its local scale. Images (simple or
// nine-sliced), raw images (2D textures and render textures) and texts are drawn, tinted by their
// colour and blended over what is below; a canvas group's alpha multiplies into everything below it
// and a RectMask2D clips its children to its rectangle's pixels. Canvases given a render texture
// draw into it first (cleared to transparent each frame), the rest into the frame (cleared to
// opaque black).

#include "platform/assets/ImageCodec.h"
#include "platform/engine/Affine2D.h"
#include "platform/render/Font.h"
#include "platform/render/Rasterizer.h"

namespace engine {
class Node;
struct Rect;
namespace ui {
class Canvas;
class Image;
class RawImage;
class Text;
}  // namespace ui
}  // namespace engine

namespace engine::render {

class DrawList;

class UiRenderer {
  public:
    // Texts are drawn with `font` (nothing is drawn for texts without one).
    explicit UiRenderer(Font* font = Font::Default()) : font_(font) {}

    // How many threads draw a frame (its rows split in bands; the bytes are the same for
    // any count), from 1 (the default) to kMaxThreads.
    int threads() const { return threads_; }
    void SetThreads(int threads);
    static constexpr int kMaxThreads = 16;
    // The machine's cores, at most kMaxThreads.
    static int MachineThreads();

    // One frame: the render-texture canvases, then the cameras and the screen canvases
    // into `frame`, laid out for a screen of the frame's size.
    void RenderFrame(RgbaImage& frame);
    // One canvas on top of what `target` holds, laid out for a screen of its size.
    void RenderCanvas(const ui::Canvas& canvas, RgbaImage& target);

  private:
    // Records `canvas`, laid out for a screen of the target's size, within `clip` (a
    // camera's viewport for the canvases drawn through one).
    void Collect(const ui::Canvas& canvas, const RgbaImage& target, DrawList& list,
                 PixelBox clip = {});
    // What an element's ancestors do to its drawing: canvas groups' alpha, masks' clip.
    struct Paint {
        float alpha = 1.f;
        PixelBox clip;
        Color Tint(Color color) const { return {color.r, color.g, color.b, color.a * alpha}; }
    };
    void Visit(const Node& node, const Rect& parentRect, const Affine2D& parentToPixels,
               Paint paint, DrawList& target);
    void DrawImage(const ui::Image& image, const Rect& rect, const Affine2D& toPixels,
                   const Paint& paint, DrawList& target);
    void DrawRawImage(const ui::RawImage& image, const Rect& rect, const Affine2D& toPixels,
                      const Paint& paint, DrawList& target);
    void DrawText(const ui::Text& text, const Rect& rect, const Affine2D& toPixels,
                  const Paint& paint, DrawList& target);

    // The text's own font when it has one that reads, else the renderer's.
    Font* FontOf(const ui::Text& text) const;
    static constexpr int kMaxPixelSize = 1024;

    Font* font_;
    int threads_ = 1;
};

}  // namespace engine::render
