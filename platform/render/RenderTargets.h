#pragma once
// The pixels of render textures, which the renderer draws canvases into and raw images
// show, and which canvases draw into a render texture instead of the screen. Entries of
// destroyed textures and canvases are dropped as they are met. Main thread only.

#include "platform/assets/ImageCodec.h"
#include "platform/assets/RenderTexture.h"
#include "platform/ui/Canvas.h"

namespace engine::render {

class RenderTargets {
  public:
    // The texture's pixels, or nullptr when nothing has been drawn into it yet.
    static const RgbaImage* PixelsOf(const RenderTexture& texture);
    // The texture's pixels, made transparent black at its size when missing or resized.
    static RgbaImage& Ensure(RenderTexture& texture);

    // Draws `canvas` into `texture` from now on (nullptr: back to the screen).
    static void SetCanvasTarget(ui::Canvas& canvas, RenderTexture* texture);
    // The texture the canvas draws into, or nullptr for the screen.
    static RenderTexture* TargetOf(const ui::Canvas& canvas);

    // Forgets every texture's pixels and every canvas's target.
    static void Reset();
};

}  // namespace engine::render
