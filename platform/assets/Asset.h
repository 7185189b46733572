#pragma once
// Assets: engine objects that live outside the scene (textures, sprites, clips,
// text, prefabs, scene descriptions). Each class names its AssetType, so a lookup
// can ask for an exact type or for a base type; AssetType::Any() matches every object.
//
// Assets belong to the bundle they were loaded from, or to the AssetStore when made
// at run time or when their bundle was unloaded without them. Engine::Destroy (or
// Asset::Destroy) marks an asset dead; its owner frees the memory later.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/Object.h"

namespace engine {

struct AssetType {
    std::string_view name;
    const AssetType* base = nullptr;  // nullptr only for Any()

    // True when `other` is this type or derives from it.
    bool Includes(const AssetType& other) const;
    // The root: every object.
    static const AssetType& Any();
};

class Asset : public Object {
  public:
    using Object::Object;
    virtual const AssetType& type() const = 0;
    bool IsA(const AssetType& wanted) const { return wanted.Includes(type()); }

    // Destroys the asset now (weak handles read empty); its owner frees it later.
    void Destroy();
};

// Casts when the asset is alive and of type T (or derived from it); nullptr otherwise.
template <class T>
T* AssetCast(Object* object) {
    auto* asset = dynamic_cast<T*>(object);
    return asset && asset->alive() ? asset : nullptr;
}

// Owner of assets made at run time and of those left behind by Unload(false).
class AssetStore {
  public:
    // Takes ownership and returns the raw pointer. Dead assets are freed on the way.
    template <class T>
    static T* Adopt(std::unique_ptr<T> asset) {
        T* raw = asset.get();
        AdoptAsset(std::move(asset));
        return raw;
    }
    static void AdoptAsset(std::unique_ptr<Asset> asset);
    // Frees every adopted asset that has been destroyed.
    static void CollectDead();
    // Live adopted assets, in adoption order.
    static std::vector<Asset*> Assets();

  private:
    static std::vector<std::unique_ptr<Asset>>& Owned();
};

}  // namespace engine
