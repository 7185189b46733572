#pragma once
// A loaded bundle file. Bundles are kept in a registry by file, so the same file
// cannot be loaded twice at once: the second load fails with an error until the first
// bundle is unloaded. The assets loaded from a bundle belong to it; Unload(true)
// destroys them, Unload(false) leaves them alive (the AssetStore keeps them).
// Main thread only, apart from the loader thread the async forms use.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Asset.h"
#include "platform/assets/AssetDecoders.h"
#include "platform/assets/BundleFile.h"

namespace engine {

class AssetBundleCreateRequest;
class AssetBundleRequest;

class AssetBundle final : public Object {
  public:
    // nullptr, with the reason logged as an error, when the file is missing, damaged
    // or already loaded.
    static AssetBundle* LoadFromFile(const std::string& path);
    // Reads and checks the file on the loader thread; the request's assetBundle() is
    // set (or stays nullptr on failure) once it is done.
    static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path);
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();
    static void UnloadAllAssetBundles(bool unloadAllObjects);

    const std::string& path() const { return path_; }
    bool Contains(std::string_view name) const { return file_->Find(name) != nullptr; }
    std::vector<std::string> GetAllAssetNames() const;
    // Names of the scenes (scene assets) the bundle holds.
    std::vector<std::string> GetAllScenePaths() const;

    // The named asset when its entry is of `type` or derived from it; the same object
    // on every call until it is destroyed. nullptr (and an error log when the payload is
    // damaged) otherwise.
    Asset* LoadAsset(std::string_view name, const AssetType& type = AssetType::Any());
    template <class T>
    T* LoadAsset(std::string_view name) {
        return static_cast<T*>(LoadAsset(name, T::StaticType()));
    }
    // The named asset when it is loaded and alive; loads nothing.
    Asset* FindLoaded(std::string_view name) const { return LoadedAlive(name); }
    // Every asset of `type` (or derived), in the bundle's order; damaged ones are skipped.
    std::vector<Asset*> LoadAllAssets(const AssetType& type = AssetType::Any());
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                       const AssetType& type = AssetType::Any());
    std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(
        const AssetType& type = AssetType::Any());

    void Unload(bool unloadAllLoadedObjects);

    // Reads the bundle's file again (after it was rebuilt). Each loaded texture, sprite
    // and audio clip whose entry changed, and each loaded sprite of a changed texture,
    // takes the new contents in place: the same objects, so whatever uses them shows or
    // plays the new ones from the next frame. Other loaded assets keep theirs; entries not
    // loaded yet load from the new file. Returns the assets swapped; when the file cannot
    // be read (logged) or an entry cannot be decoded (logged, that asset kept), less or
    // nothing changes.
    std::vector<Asset*> ReloadFile();

    AssetBundle(std::string path, std::string key, std::shared_ptr<const BundleFile> file);

  protected:
    // Destroying a bundle unloads it, keeping the assets it had loaded.
    void OnObjectDestroyed() override;

  private:
    friend class AssetBundleRequest;
    // Entries whose type is `type` or derived from it; with a name, at most that one.
    std::vector<const BundleEntry*> Matching(const AssetType& type,
                                             std::string_view name = {}) const;
    Asset* LoadedAlive(std::string_view name) const;
    // Runs the finisher on the main thread and keeps the asset; nullptr (logged) on failure.
    Asset* Keep(const BundleEntry& entry, const AssetFinisher& finisher);
    Asset* LoadEntry(const BundleEntry& entry);
    std::shared_ptr<AssetBundleRequest> StartLoad(std::vector<const BundleEntry*> entries);
    // Decodes the entry of `name` in the current file and has `asset` take its contents.
    bool Swap(const std::string& name, Asset& asset);

    std::string path_;
    std::string key_;  // the registry key: the file's canonical path
    std::shared_ptr<const BundleFile> file_;
    std::map<std::string, std::unique_ptr<Asset>, std::less<>> loaded_;
};

}  // namespace engine
