#include "platform/assets/Sprite.h"

#include <stdexcept>

namespace engine {

const AssetType& Sprite::StaticType() {
    static const AssetType type{"Sprite", &AssetType::Any()};
    return type;
}

Sprite::Sprite(std::string name, Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
    : Asset(std::move(name)),
      texture_(texture),
      rect_(rect),
      pivot_(pivot),
      pixelsPerUnit_(pixelsPerUnit) {
    if (!IsAlive(texture))
        throw std::invalid_argument("sprite '" + this->name() + "' without a texture");
    if (rect.x < 0 || rect.y < 0 || rect.width < 0 || rect.height < 0 ||
        rect.x + rect.width > texture->width() || rect.y + rect.height > texture->height())
        throw std::invalid_argument("sprite '" + this->name() + "' rectangle leaves texture '" +
                                    texture->name() + "'");
    if (pixelsPerUnit <= 0)
        throw std::invalid_argument("sprite '" + this->name() +
                                    "' pixels per unit must be positive");
}

void Sprite::ReplaceWith(const Sprite& fresh) {
    texture_ = fresh.texture_;
    rect_ = fresh.rect_;
    pivot_ = fresh.pivot_;
    pixelsPerUnit_ = fresh.pixelsPerUnit_;
}

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot, float pixelsPerUnit) {
    return AssetStore::Adopt(std::make_unique<Sprite>(IsAlive(texture) ? texture->name() : "Sprite",
                                                      texture, rect, pivot, pixelsPerUnit));
}

}  // namespace engine
