#include "platform/assets/AssetBundle.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/assets/AssetRequests.h"
#include "platform/assets/AudioClip.h"
#include "platform/assets/LoadWorker.h"
#include "platform/assets/SceneAsset.h"
#include "platform/assets/Sprite.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace engine {
namespace {

constexpr std::size_t kReadChunk = 256 * 1024;

struct Registry {
    std::map<std::string, std::unique_ptr<AssetBundle>, std::less<>> loaded;
    std::set<std::string, std::less<>> pending;  // async loads not finished yet
    // Unloaded bundles: dead, freed at the next load so a caller inside Unload is safe.
    std::vector<std::unique_ptr<AssetBundle>> unloaded;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::string KeyOf(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Refuses a file that is loaded or being loaded; frees bundles unloaded earlier.
bool Admit(const std::string& path, const std::string& key) {
    Registry& registry = TheRegistry();
    registry.unloaded.clear();
    if (registry.loaded.contains(key) || registry.pending.contains(key)) {
        Log::Error("AssetBundle: '" + path +
                   "' is already loaded; unload it before loading it again");
        return false;
    }
    return true;
}

AssetBundle* Register(const std::string& path, const std::string& key, BundleFile file) {
    auto bundle = std::make_unique<AssetBundle>(
        path, key, std::make_shared<const BundleFile>(std::move(file)));
    AssetBundle* raw = bundle.get();
    TheRegistry().loaded[key] = std::move(bundle);
    return raw;
}

// Reads the whole file in chunks, reporting progress up to `share` of the operation.
BundleFile::ParseResult ReadPaced(const std::string& path, std::atomic<float>& progress,
                                  float share) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !std::filesystem::is_regular_file(path) || !in)
        return {std::nullopt, "bundle: cannot open '" + path + "'"};
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t done = 0; done < size;) {
        const std::size_t chunk = std::min(kReadChunk, size - done);
        if (!in.read(reinterpret_cast<char*>(bytes.data() + done),
                     static_cast<std::streamsize>(chunk)))
            return {std::nullopt, "bundle: cannot read '" + path + "'"};
        done += chunk;
        progress.store(share * static_cast<float>(done) / static_cast<float>(size),
                       std::memory_order_relaxed);
        LoadWorker::Pace();
    }
    auto result = BundleFile::Parse(std::move(bytes));
    if (!result.file)
        result.error += " in '" + path + "'";
    return result;
}

}  // namespace

AssetBundle::AssetBundle(std::string path, std::string key, std::shared_ptr<const BundleFile> file)
    : Object(std::filesystem::path(path).filename().string()),
      path_(std::move(path)),
      key_(std::move(key)),
      file_(std::move(file)) {}

AssetBundle* AssetBundle::LoadFromFile(const std::string& path) {
    const std::string key = KeyOf(path);
    if (!Admit(path, key))
        return nullptr;
    auto result = BundleFile::ReadFile(path);
    if (!result.file) {
        Log::Error("AssetBundle: cannot load: " + result.error);
        return nullptr;
    }
    return Register(path, key, std::move(*result.file));
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    const std::string key = KeyOf(path);
    auto request = std::make_shared<AssetBundleCreateRequest>(path, key);
    if (!Admit(path, key)) {
        request->finished_ = true;  // done at once, without a bundle
        request->state_->done.store(true, std::memory_order_release);
        return request;
    }
    TheRegistry().pending.insert(key);
    auto state = request->state_;
    LoadWorker::Submit(state->priority, [state, path] {
        try {
            auto result = ReadPaced(path, state->progress, 0.9f);
            state->file = std::move(result.file);
            state->error = std::move(result.error);
        } catch (const std::exception& e) {  // e.g. out of memory: the request still ends
            state->error = "bundle: cannot read '" + path + "': " + e.what();
        }
        state->done.store(true, std::memory_order_release);
    });
    return request;
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() {
    std::vector<AssetBundle*> bundles;
    for (const auto& [key, bundle] : TheRegistry().loaded)
        bundles.push_back(bundle.get());
    return bundles;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
    for (AssetBundle* bundle : GetAllLoadedAssetBundles())
        bundle->Unload(unloadAllObjects);
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const auto& entry : file_->entries())
        names.push_back(entry.name);
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> names;
    for (const BundleEntry* entry : Matching(SceneAsset::StaticType()))
        names.push_back(entry->name);
    return names;
}

std::vector<const BundleEntry*> AssetBundle::Matching(const AssetType& type,
                                                      std::string_view name) const {
    std::vector<const BundleEntry*> found;
    for (const auto& entry : file_->entries()) {
        if (!name.empty() && entry.name != name)
            continue;
        const AssetDecoder* decoder = FindAssetDecoder(entry.type);
        if (decoder && type.Includes(*decoder->type))
            found.push_back(&entry);
    }
    return found;
}

Asset* AssetBundle::LoadedAlive(std::string_view name) const {
    auto it = loaded_.find(name);
    return it != loaded_.end() && it->second->alive() ? it->second.get() : nullptr;
}

Asset* AssetBundle::Keep(const BundleEntry& entry, const AssetFinisher& finisher) {
    if (Asset* existing = LoadedAlive(entry.name))
        return existing;
    try {
        std::unique_ptr<Asset> asset = finisher(*this);
        Asset* raw = asset.get();
        loaded_[entry.name] = std::move(asset);
        return raw;
    } catch (const std::exception& e) {
        Log::Error("AssetBundle '" + path_ + "': cannot load '" + entry.name + "': " + e.what());
        return nullptr;
    }
}

Asset* AssetBundle::LoadEntry(const BundleEntry& entry) {
    if (!alive())
        return nullptr;
    if (Asset* existing = LoadedAlive(entry.name))
        return existing;
    try {
        const AssetDecoder* decoder = FindAssetDecoder(entry.type);
        return Keep(entry, decoder->prepare(entry.name, file_->Payload(entry)));
    } catch (const std::exception& e) {
        Log::Error("AssetBundle '" + path_ + "': cannot load '" + entry.name + "': " + e.what());
        return nullptr;
    }
}

Asset* AssetBundle::LoadAsset(std::string_view name, const AssetType& type) {
    if (name.empty())
        return nullptr;
    auto entries = Matching(type, name);
    return entries.empty() ? nullptr : LoadEntry(*entries.front());
}

std::vector<Asset*> AssetBundle::LoadAllAssets(const AssetType& type) {
    std::vector<Asset*> assets;
    for (const BundleEntry* entry : Matching(type))
        if (Asset* asset = LoadEntry(*entry))
            assets.push_back(asset);
    return assets;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name,
                                                                const AssetType& type) {
    return StartLoad(name.empty() ? std::vector<const BundleEntry*>{} : Matching(type, name));
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync(const AssetType& type) {
    return StartLoad(Matching(type));
}

std::shared_ptr<AssetBundleRequest> AssetBundle::StartLoad(
    std::vector<const BundleEntry*> entries) {
    auto request = std::make_shared<AssetBundleRequest>();
    request->bundle_ = this;
    auto state = request->state_;
    state->file = file_;
    LoadWorker::Submit(state->priority, [state, entries, file = file_] {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            AssetBundleRequest::Prepared prepared{entries[i], {}, {}};
            try {
                prepared.finisher = FindAssetDecoder(entries[i]->type)
                                        ->prepare(entries[i]->name, file->Payload(*entries[i]));
            } catch (const std::exception& e) {
                prepared.error = e.what();
            }
            state->prepared.push_back(std::move(prepared));
            state->progress.store(static_cast<float>(i + 1) / entries.size(),
                                  std::memory_order_relaxed);
            LoadWorker::Pace();
        }
        state->done.store(true, std::memory_order_release);
    });
    return request;
}

bool AssetBundle::Swap(const std::string& name, Asset& asset) {
    auto* texture = dynamic_cast<Texture2D*>(&asset);
    auto* sprite = dynamic_cast<Sprite*>(&asset);
    auto* clip = dynamic_cast<AudioClip*>(&asset);
    if (!texture && !sprite && !clip)
        return false;  // other kinds keep what they were loaded with
    const BundleEntry* entry = file_->Find(name);
    try {
        std::unique_ptr<Asset> fresh =
            FindAssetDecoder(entry->type)->prepare(entry->name, file_->Payload(*entry))(*this);
        if (texture)
            texture->ReplaceWith(std::move(dynamic_cast<Texture2D&>(*fresh)));
        else if (sprite)
            sprite->ReplaceWith(dynamic_cast<const Sprite&>(*fresh));
        else
            clip->ReplaceWith(std::move(dynamic_cast<AudioClip&>(*fresh)));
        return true;
    } catch (const std::exception& e) {
        Log::Error("AssetBundle '" + path_ + "': cannot reload '" + name + "': " + e.what());
        return false;
    }
}

std::vector<Asset*> AssetBundle::ReloadFile() {
    if (!alive())
        return {};
    auto result = BundleFile::ReadFile(path_);
    if (!result.file) {
        Log::Error("AssetBundle: cannot reload: " + result.error);
        return {};
    }
    std::shared_ptr<const BundleFile> before = file_;
    file_ = std::make_shared<const BundleFile>(std::move(*result.file));
    // Loaded assets whose entry is there before and after, of the same type; textures
    // first, so that sprites read again find theirs swapped already.
    struct Candidate {
        std::string name;
        Asset* asset;
        bool changed;
    };
    std::vector<Candidate> textures, others;
    for (const auto& [name, asset] : loaded_) {
        const BundleEntry* old = before->Find(name);
        const BundleEntry* now = file_->Find(name);
        if (!asset->alive() || !old || !now || old->type != now->type)
            continue;
        const bool changed = old->crc32 != now->crc32 || old->size != now->size;
        (dynamic_cast<Texture2D*>(asset.get()) ? textures : others)
            .push_back({name, asset.get(), changed});
    }
    std::vector<Asset*> swapped;
    for (const Candidate& texture : textures)
        if (texture.changed && Swap(texture.name, *texture.asset))
            swapped.push_back(texture.asset);
    for (const Candidate& other : others) {
        // An unchanged sprite is read again when its texture was swapped: its rectangle
        // may be the whole texture's.
        const auto* sprite = dynamic_cast<const Sprite*>(other.asset);
        const bool ofSwapped =
            sprite && std::find(swapped.begin(), swapped.end(), sprite->texture()) != swapped.end();
        if ((other.changed || ofSwapped) && Swap(other.name, *other.asset))
            swapped.push_back(other.asset);
    }
    return swapped;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!alive())
        return;
    // Destroyed assets stay in loaded_ and are freed with the bundle, at the next load.
    if (unloadAllLoadedObjects)
        for (auto& [name, asset] : loaded_)
            asset->Destroy();
    Engine::DestroyImmediate(this);  // OnObjectDestroyed does the rest
}

void AssetBundle::OnObjectDestroyed() {
    for (auto& [name, asset] : loaded_)
        if (asset->alive())
            AssetStore::AdoptAsset(std::move(asset));
    std::erase_if(loaded_, [](const auto& item) { return item.second == nullptr; });
    Registry& registry = TheRegistry();
    auto node = registry.loaded.extract(key_);
    if (!node.empty())
        registry.unloaded.push_back(std::move(node.mapped()));
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    if (!finished_)
        TheRegistry().pending.erase(key_);
}

void AssetBundleCreateRequest::Finish() const {
    finished_ = true;
    TheRegistry().pending.erase(key_);
    if (!state_->file) {
        Log::Error("AssetBundle: cannot load: " + state_->error);
        return;
    }
    bundle_ = Register(path_, key_, std::move(*state_->file));
}

void AssetBundleRequest::Finish() const {
    finished_ = true;
    AssetBundle* bundle = bundle_.get();
    if (!bundle)
        return;  // unloaded while the loader worked
    for (const auto& prepared : state_->prepared) {
        if (!prepared.finisher) {
            Log::Error("AssetBundle '" + bundle->path() + "': cannot load '" +
                       prepared.entry->name + "': " + prepared.error);
            continue;
        }
        if (Asset* asset = bundle->Keep(*prepared.entry, prepared.finisher))
            assets_.push_back(asset);
    }
}

}  // namespace engine
