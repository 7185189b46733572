#include "update/UpdateApply.h"

#include <set>

#include "update/UpdateCrypto.h"
#include "update/VersionCheck.h"

namespace Tessel::update {
namespace {

UpdateManifest ReadStagedManifest(const UpdateStore& store, const ApplyInputs& inputs) {
    const auto json = ReadWhole(store.staging() / UpdateManifest::kFileName);
    const auto signature = ReadWhole(store.staging() / UpdateManifest::kSignatureName);
    if (!json || !signature)
        throw UpdateError("nothing is downloaded");
    UpdateManifest manifest = UpdateManifest::Verify(*json, *signature, inputs.publicKey);
    if (manifest.baseVersion != inputs.runningVersion)
        throw UpdateError("the update is made for version " + std::to_string(manifest.baseVersion) +
                          ", this is version " + std::to_string(inputs.runningVersion));
    if (manifest.scriptKind == ScriptKind::None)
        throw UpdateError("the update has no script package");
    return manifest;
}

void CheckStagedFiles(const UpdateStore& store, const UpdateManifest& manifest) {
    for (const ManifestFile& file : manifest.files) {
        const fs::path path = store.stagingFiles() / file.path;
        std::error_code error;
        if (fs::file_size(path, error) != file.size || error ||
            Sha256OfFile(path.string()) != file.sha256)
            throw UpdateError(file.path + " is not downloaded whole");
    }
}

// The package the update boots: the shipped one, or the running one with the patch merged.
std::vector<std::uint8_t> BuildPackage(const UpdateStore& store, const UpdateManifest& manifest,
                                       const ApplyInputs& inputs) {
    auto shipped = ReadWhole(store.stagingFiles() / UpdateManifest::kScriptPath).value();
    if (manifest.scriptKind == ScriptKind::Package)
        return shipped;
    LuaScript patch(inputs.key);
    LuaScript base(inputs.key);
    try {
        patch.LoadFrom(shipped);
        base.LoadFrom(inputs.runningPackage);
    } catch (const std::exception& error) {
        throw UpdateError(std::string("the patch cannot be deciphered: ") + error.what());
    }
    if (patch.scriptVersion() != manifest.version || !base.MergePatch(patch))
        throw UpdateError("the patch does not lead from version " +
                          std::to_string(base.scriptVersion()) + " to version " +
                          std::to_string(manifest.version));
    return base.GetEncryptByte();
}

ManifestFile Place(const fs::path& source, const fs::path& dir, const std::string& path,
                   std::optional<std::string> sha) {
    PlaceFile(source, dir / path);
    if (!sha)
        sha = Sha256OfFile((dir / path).string());
    if (!sha)
        throw UpdateError("cannot read " + path);
    return ManifestFile{path, fs::file_size(dir / path), *sha};
}

}  // namespace

int ApplyStaged(const UpdateStore& store, const ApplyInputs& inputs) {
    const UpdateManifest manifest = ReadStagedManifest(store, inputs);
    CheckStagedFiles(store, manifest);

    const std::vector<std::uint8_t> package = BuildPackage(store, manifest, inputs);
    const LuaScript checked = CheckPackage(package, inputs.key);
    if (checked.scriptVersion() != manifest.version)
        throw UpdateError("the script package is version " +
                          std::to_string(checked.scriptVersion()) + ", the manifest says " +
                          std::to_string(manifest.version));

    // The configuration: the shipped one, else the running persistent one.
    fs::path config;
    if (manifest.Find(UpdateManifest::kConfigPath))
        config = store.stagingFiles() / UpdateManifest::kConfigPath;
    else if (inputs.runningPersistent && fs::exists(store.liveConfig()))
        config = store.liveConfig();

    const fs::path dir = store.versionDir(manifest.version);
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    VersionFiles files{manifest.version, {}};
    WriteWhole(dir / UpdateManifest::kScriptPath, package);
    files.files.push_back(
        ManifestFile{UpdateManifest::kScriptPath, package.size(), Sha256Hex(package)});

    std::set<std::string> placed{UpdateManifest::kScriptPath};
    for (const ManifestFile& file : manifest.files) {
        if (file.path == UpdateManifest::kScriptPath)
            continue;
        files.files.push_back(Place(store.stagingFiles() / file.path, dir, file.path, file.sha256));
        placed.insert(file.path);
    }
    if (!config.empty()) {
        const auto bytes = ReadWhole(config);
        const ResVersion parsed = CheckConfig(bytes.value_or(std::vector<std::uint8_t>{}));
        if (!placed.count(UpdateManifest::kConfigPath)) {
            files.files.push_back(Place(config, dir, UpdateManifest::kConfigPath, std::nullopt));
            placed.insert(UpdateManifest::kConfigPath);
        }
        // Persistent bundles the update does not ship carry over from the running version.
        for (const auto& [name, info] : parsed.bundles) {
            if (info.isPackage || placed.count(info.abName))
                continue;
            if (!IsContainedPath(info.abName) || !fs::is_regular_file(store.live() / info.abName))
                throw UpdateError("the configuration's bundle " + info.abName.substr(0, 64) +
                                  " is neither shipped nor present");
            files.files.push_back(
                Place(store.live() / info.abName, dir, info.abName, std::nullopt));
            placed.insert(info.abName);
        }
        CheckPersistentBundles(parsed, dir);
    }
    store.CommitVersion(files);

    UpdateState state = store.LoadState();
    state.target = manifest.version;
    store.SaveState(state);
    return manifest.version;
}

}  // namespace Tessel::update
