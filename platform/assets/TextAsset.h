#pragma once
// Raw bytes from a bundle, readable as text.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class TextAsset final : public Asset {
  public:
    static const AssetType& StaticType() {
        static const AssetType type{"TextAsset", &AssetType::Any()};
        return type;
    }
    const AssetType& type() const override { return StaticType(); }

    TextAsset(std::string name, std::span<const std::uint8_t> bytes)
        : Asset(std::move(name)), bytes_(bytes.begin(), bytes.end()) {}

    std::string text() const { return {bytes_.begin(), bytes_.end()}; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace engine
