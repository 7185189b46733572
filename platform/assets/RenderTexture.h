#pragma once
// An off-screen render target. Headless, it holds no pixels: it records its size and
// settings, and whether its (notional) GPU storage exists.

#include "platform/assets/Texture.h"
#include "platform/engine/RenderTextureFormat.h"

namespace engine {

class RenderTexture final : public Texture {
  public:
    static const AssetType& StaticType();
    const AssetType& type() const override { return StaticType(); }

    // A new render texture (owned by the AssetStore); its storage is made by Create() or
    // on first use. Throws std::invalid_argument for a size below 1 or a depth other than
    // 0, 16, 24 or 32 bits.
    static RenderTexture* Create(int width, int height, int depth = 0,
                                 RenderTextureFormat format = RenderTextureFormat::Default);

    int depth() const { return depth_; }
    void SetDepth(int bits);  // 0, 16, 24 or 32
    RenderTextureFormat format() const { return format_; }
    void SetFormat(RenderTextureFormat format) { format_ = format; }
    bool isPowerOfTwo() const { return isPowerOfTwo_; }
    void SetIsPowerOfTwo(bool value) { isPowerOfTwo_ = value; }
    bool useMipMap() const { return useMipMap_; }
    void SetUseMipMap(bool value) { useMipMap_ = value; }
    bool autoGenerateMips() const { return autoGenerateMips_; }
    void SetAutoGenerateMips(bool value) { autoGenerateMips_ = value; }
    int antiAliasing() const { return antiAliasing_; }
    void SetAntiAliasing(int samples);  // 1, 2, 4 or 8

    // Makes the storage; true when it exists afterwards.
    bool CreateStorage();
    bool IsCreated() const { return created_; }
    // Frees the storage; the object stays usable and makes it again when needed.
    void Release() { created_ = false; }

  private:
    RenderTexture(int width, int height, int depth, RenderTextureFormat format);

    int depth_;
    RenderTextureFormat format_;
    bool isPowerOfTwo_ = false;
    bool useMipMap_ = false;
    bool autoGenerateMips_ = true;
    int antiAliasing_ = 1;
    bool created_ = false;
};

}  // namespace engine
