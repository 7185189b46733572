#pragma once
// Texture operations on the CPU (resampling, size limiting, dithering to 16 levels per
// channel) and off-screen render targets whose pixel format follows the performance
// profile. No state. Main thread only.

#include <span>

#include "platform/assets/Color.h"
#include "platform/assets/RenderTexture.h"
#include "platform/assets/Texture2D.h"

namespace Tessel {

class TextureHelper {
  public:
    TextureHelper() = delete;

    // A new texture of the target size in the source's format, sampled bilinearly at the
    // lower-left corner of each target pixel. On failure (an unreadable source, a size
    // below 1) the failure is logged as an error and `source` comes back unchanged.
    static engine::Texture2D* ResizeTexture(engine::Texture2D* source, int targetWidth,
                                            int targetHeight, bool destroySource);
    // `tex` itself when it fits both limits; otherwise resized by one factor so that it
    // fits, keeping its aspect ratio (each side at least 1 pixel).
    static engine::Texture2D* LimitingTextureSize(engine::Texture2D* tex, int limitedWidth,
                                                  int limitedHeight, bool destroySource);
    // Reduces every channel to 16 levels (multiples of 1/15) with Floyd–Steinberg error
    // diffusion and writes the pixels back without applying them. Throws
    // std::runtime_error when the texture is not readable.
    static void Dithering(engine::Texture2D* tex);
    // The same on `pixels` (rows from the bottom, `width` per row).
    static void Dither(std::span<engine::Color> pixels, int width);

    static engine::RenderTextureFormat GetRenderTextureFormat(engine::RenderTextureFormat format);
    // Sets the profile's format for `format`, the depth and filter, power-of-two size, no
    // automatic mipmaps, no anti-aliasing and no anisotropic filtering.
    static void Adjust(engine::RenderTexture* rt, engine::RenderTextureFormat format, int depth,
                       engine::FilterMode filter);
    // A render texture that always ends with a 16-bit depth buffer, trilinear filtering and
    // the profile's format for 32-bit ARGB, or exactly `format` when forcedFormatting.
    static engine::RenderTexture* CreateRenderTexture(int width, int height, int depth,
                                                      engine::RenderTextureFormat format,
                                                      bool forcedFormatting);
    // Frees the render texture's storage and destroys it.
    static void Dispose(engine::RenderTexture* rt);
};

}  // namespace Tessel
