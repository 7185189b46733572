#include "platform/assets/RenderTexture.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace engine {
namespace {

int CheckedDepth(int bits) {
    if (bits != 0 && bits != 16 && bits != 24 && bits != 32)
        throw std::invalid_argument("render texture depth must be 0, 16, 24 or 32 bits, not " +
                                    std::to_string(bits));
    return bits;
}

}  // namespace

const AssetType& RenderTexture::StaticType() {
    static const AssetType type{"RenderTexture", &Texture::StaticType()};
    return type;
}

RenderTexture::RenderTexture(int width, int height, int depth, RenderTextureFormat format)
    : Texture("RenderTexture", width, height), depth_(CheckedDepth(depth)), format_(format) {}

RenderTexture* RenderTexture::Create(int width, int height, int depth, RenderTextureFormat format) {
    if (width < 1 || height < 1)
        throw std::invalid_argument("render texture size must be at least 1x1");
    return AssetStore::Adopt(
        std::unique_ptr<RenderTexture>(new RenderTexture(width, height, depth, format)));
}

void RenderTexture::SetDepth(int bits) {
    depth_ = CheckedDepth(bits);
}

void RenderTexture::SetAntiAliasing(int samples) {
    if (samples != 1 && samples != 2 && samples != 4 && samples != 8)
        throw std::invalid_argument("render texture anti-aliasing must be 1, 2, 4 or 8 samples");
    antiAliasing_ = samples;
}

bool RenderTexture::CreateStorage() {
    created_ = alive();
    return created_;
}

}  // namespace engine
