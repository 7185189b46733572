// The fonts of font assets, apart from Font.cpp so that the font's fuzz target needs no
// engine objects.
#include <memory>
#include <unordered_map>

#include "platform/assets/FontAsset.h"
#include "platform/render/Font.h"

namespace engine::render {

Font* Font::Of(const FontAsset& asset) {
    struct Made {
        std::shared_ptr<const bool> alive;
        std::unique_ptr<Font> font;
    };
    static std::unordered_map<int, Made> made;  // by instance id
    std::erase_if(made, [](const auto& item) { return !*item.second.alive; });
    auto found = made.find(asset.instanceId());
    if (found == made.end())
        found = made.emplace(asset.instanceId(), Made{asset.aliveToken(), FromBytes(asset.bytes())})
                    .first;
    return found->second.font.get();
}

}  // namespace engine::render
