#include "platform/assets/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "platform/assets/ImageCodec.h"

namespace engine {
namespace {

std::uint8_t ToByte(float channel) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(channel, 0.f, 1.f) * 255.f));
}

}  // namespace

const AssetType& Texture::StaticType() {
    static const AssetType type{"Texture", &AssetType::Any()};
    return type;
}

const AssetType& Texture2D::StaticType() {
    static const AssetType type{"Texture2D", &Texture::StaticType()};
    return type;
}

Texture2D::Texture2D(std::string name, int width, int height, TextureFormat format, bool mipChain)
    : Texture(std::move(name), width, height),
      format_(format),
      mipChain_(mipChain),
      pixels_(static_cast<std::size_t>(width) * height * 4) {
    if (format == TextureFormat::RGB24)
        for (std::size_t i = 3; i < pixels_.size(); i += 4)
            pixels_[i] = 255;
}

Texture2D::Texture2D(std::string name, RgbaImage image)
    : Texture(std::move(name), image.width, image.height), pixels_(std::move(image.rgba)) {}

Texture2D* Texture2D::Create(int width, int height, TextureFormat format, bool mipChain) {
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension)
        throw std::invalid_argument("texture size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " out of range");
    return AssetStore::Adopt(
        std::unique_ptr<Texture2D>(new Texture2D("Texture2D", width, height, format, mipChain)));
}

std::unique_ptr<Texture2D> Texture2D::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    auto decoded = DecodeImage(bytes);
    if (!decoded.image) {
        if (error)
            *error = decoded.error;
        return nullptr;
    }
    return std::make_unique<Texture2D>(std::move(name), std::move(*decoded.image));
}

void Texture2D::ReplaceWith(Texture2D&& fresh) {
    width_ = fresh.width_;
    height_ = fresh.height_;
    format_ = fresh.format_;
    mipChain_ = fresh.mipChain_;
    readable_ = true;
    pendingChanges_ = false;
    pixels_ = std::move(fresh.pixels_);
}

void Texture2D::CheckReadable() const {
    if (!readable_)
        throw std::runtime_error("texture '" + name() + "' is not readable");
}

void Texture2D::CheckSampleable() const {
    CheckReadable();
    if (width_ <= 0 || height_ <= 0)
        throw std::runtime_error("texture '" + name() + "' is empty (0x0): nothing to sample");
}

int Texture2D::Wrap(int coordinate, int size) const {
    if (wrapMode() == TextureWrapMode::Clamp)
        return std::clamp(coordinate, 0, size - 1);
    const int wrapped = coordinate % size;
    return wrapped < 0 ? wrapped + size : wrapped;
}

Color Texture2D::Texel(int x, int y) const {
    const std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
}

Color Texture2D::GetPixel(int x, int y) const {
    CheckSampleable();
    return Texel(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1));
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    CheckSampleable();
    // Texel centres sit at half-integer positions.
    const float x = u * width_ - 0.5f;
    const float y = v * height_ - 0.5f;
    const float x0f = std::floor(x), y0f = std::floor(y);
    const float tx = x - x0f, ty = y - y0f;
    const int x0 = static_cast<int>(x0f), y0 = static_cast<int>(y0f);
    const int xa = Wrap(x0, width_), xb = Wrap(x0 + 1, width_);
    const int ya = Wrap(y0, height_), yb = Wrap(y0 + 1, height_);
    const Color bottom = Color::Lerp(Texel(xa, ya), Texel(xb, ya), tx);
    const Color top = Color::Lerp(Texel(xa, yb), Texel(xb, yb), tx);
    return Color::Lerp(bottom, top, ty);
}

std::vector<Color> Texture2D::GetPixels() const {
    CheckReadable();
    std::vector<Color> colors;
    colors.reserve(static_cast<std::size_t>(width_) * height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            colors.push_back(Texel(x, y));
    return colors;
}

void Texture2D::SetPixel(int x, int y, Color color) {
    CheckReadable();
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return;
    std::uint8_t* p = &pixels_[(static_cast<std::size_t>(y) * width_ + x) * 4];
    p[0] = ToByte(color.r), p[1] = ToByte(color.g), p[2] = ToByte(color.b);
    p[3] = format_ == TextureFormat::RGB24 ? 255 : ToByte(color.a);  // no alpha channel
    pendingChanges_ = true;
}

void Texture2D::SetPixels(std::span<const Color> colors) {
    CheckReadable();
    if (colors.size() != static_cast<std::size_t>(width_) * height_)
        throw std::invalid_argument("SetPixels: " + std::to_string(colors.size()) +
                                    " colours for a texture of " + std::to_string(width_) + "x" +
                                    std::to_string(height_));
    for (std::size_t i = 0; i < colors.size(); ++i)
        SetPixel(static_cast<int>(i % width_), static_cast<int>(i / width_), colors[i]);
}

void Texture2D::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
    pendingChanges_ = false;
    if (makeNoLongerReadable)
        readable_ = false;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
    if (!readable_ || pixels_.empty())
        return {};
    return EncodePng(RgbaImage{width_, height_, pixels_});
}

}  // namespace engine
