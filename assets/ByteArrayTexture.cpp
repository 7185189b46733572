#include "assets/ByteArrayTexture.h"

#include <memory>
#include <string>

#include "core/TesselDebug.h"
#include "platform/assets/ImageCodec.h"

namespace Tessel {

engine::Texture2D* ToTexture2D(const ByteArray& bytes) {
    if (!bytes.bytes())
        return nullptr;
    std::string error;
    std::unique_ptr<engine::Texture2D> texture =
        engine::Texture2D::Decode("Texture2D", *bytes.bytes(), &error);
    if (!texture) {
        TesselDebug::LogWarning("ByteArray.ToTexture2D: " + error);
        texture = std::make_unique<engine::Texture2D>("Texture2D", engine::RgbaImage{});
    }
    return engine::AssetStore::Adopt(std::move(texture));
}

}  // namespace Tessel
