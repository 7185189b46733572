#include "platform/assets/FontAsset.h"

#include "platform/assets/FontFile.h"

namespace engine {

const AssetType& FontAsset::StaticType() {
    static const AssetType type{"Font", &AssetType::Any()};
    return type;
}

std::unique_ptr<FontAsset> FontAsset::Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    FontCheckResult checked = CheckTrueTypeFont(bytes);
    if (!checked.bytes) {
        if (error)
            *error = checked.error;
        return nullptr;
    }
    return std::make_unique<FontAsset>(std::move(name), std::move(*checked.bytes));
}

}  // namespace engine
