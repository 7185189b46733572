#pragma once
// A 2D texture held as RGBA8 pixels on the CPU. Pixel (0, 0) is the lower-left
// corner. GetPixel and friends throw std::runtime_error on a texture that is not
// readable (one made no longer readable by Apply); GetPixel and GetPixelBilinear also
// throw it on an empty (0x0) texture, which has no texel to give.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Color.h"
#include "platform/assets/Texture.h"

namespace engine {

struct RgbaImage;

enum class TextureFormat { Alpha8 = 1, RGB24 = 3, RGBA32 = 4, ARGB32 = 5 };

class Texture2D final : public Texture {
  public:
    static const AssetType& StaticType();
    const AssetType& type() const override { return StaticType(); }

    // A new texture (owned by the AssetStore), transparent black.
    static Texture2D* Create(int width, int height, TextureFormat format = TextureFormat::RGBA32,
                             bool mipChain = false);
    // Decodes PNG or JPEG bytes; nullptr (with the reason in `error`) when they are not an image.
    static std::unique_ptr<Texture2D> Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);
    Texture2D(std::string name, RgbaImage image);

    TextureFormat format() const { return format_; }
    bool mipChain() const { return mipChain_; }
    bool isReadable() const { return readable_; }

    Color GetPixel(int x, int y) const;  // coordinates clamp to the edges
    // Samples at normalised (u, v) between the four nearest texel centres, following the
    // wrap mode outside 0..1.
    Color GetPixelBilinear(float u, float v) const;
    std::vector<Color> GetPixels() const;  // rows from the bottom
    void SetPixel(int x, int y, Color color);
    // `colors` holds width * height values, rows from the bottom.
    void SetPixels(std::span<const Color> colors);
    // Uploads the pixel changes; afterwards the pixels are no longer readable when asked.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
    // True when SetPixel/SetPixels changed pixels since the last Apply.
    bool hasPendingChanges() const { return pendingChanges_; }
    // PNG bytes of the pixels; empty when the texture is not readable or empty.
    std::vector<std::uint8_t> EncodeToPNG() const;

    std::span<const std::uint8_t> rawPixels() const { return pixels_; }

    // Takes the size, format and pixels of `fresh` (the same texture decoded from a changed
    // file), readable again; filter and wrap modes stay. Whatever holds this texture shows
    // the new pixels from the next frame.
    void ReplaceWith(Texture2D&& fresh);

  private:
    Texture2D(std::string name, int width, int height, TextureFormat format, bool mipChain);
    void CheckReadable() const;
    void CheckSampleable() const;
    Color Texel(int x, int y) const;
    int Wrap(int coordinate, int size) const;

    TextureFormat format_ = TextureFormat::RGBA32;
    bool mipChain_ = false;
    bool readable_ = true;
    bool pendingChanges_ = false;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
