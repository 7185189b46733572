#pragma once
// A scene description from a bundle; SceneManager turns it into scene objects.
// Loading a bundle that holds scene assets makes their scenes loadable by name.

#include <string>

#include "platform/assets/Asset.h"
#include "platform/assets/SceneDescription.h"

namespace engine {

class SceneAsset final : public Asset {
  public:
    static const AssetType& StaticType() {
        static const AssetType type{"SceneAsset", &AssetType::Any()};
        return type;
    }
    const AssetType& type() const override { return StaticType(); }

    // The scene's name is the asset's name.
    SceneAsset(std::string name, SceneDescription description)
        : Asset(std::move(name)), description_(std::move(description)) {}

    const SceneDescription& description() const { return description_; }

  private:
    SceneDescription description_;
};

}  // namespace engine
