#pragma once
// A TrueType font from a bundle (or made from bytes at run time), for texts to be drawn
// with. Its bytes have passed CheckTrueTypeFont (FontFile.h), so the glyph rasteriser
// may read them.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/assets/Asset.h"

namespace engine {

class FontAsset final : public Asset {
  public:
    static const AssetType& StaticType();
    const AssetType& type() const override { return StaticType(); }

    // The checked font; nullptr (with the reason in `error`) when the bytes are refused.
    static std::unique_ptr<FontAsset> Decode(std::string name, std::span<const std::uint8_t> bytes,
                                             std::string* error = nullptr);
    FontAsset(std::string name, std::vector<std::uint8_t> checkedBytes)
        : Asset(std::move(name)), bytes_(std::move(checkedBytes)) {}

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace engine
