// tessel update make OLD_GAME_DIR NEW_GAME_DIR OUT_DIR [--patch] [--sign-key FILE]: the files
// a server offers for a hot update from OLD to NEW, with the signed manifest.

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "apps/tessel/Commands.h"
#include "apps/tessel/ToolSupport.h"
#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"
#include "update/UpdateStore.h"

namespace tessel_tool {
namespace {

namespace fs = std::filesystem;
using Tessel::update::ManifestFile;
using Tessel::update::UpdateManifest;

struct UpdateOptions {
    std::string oldDir;
    std::string newDir;
    std::string output;
    std::string signKey;
    std::string key;
    bool patch = false;
};

Tessel::ResVersion ReadConfig(const fs::path& game) {
    const fs::path path = game / "gameres" / UpdateManifest::kConfigPath;
    if (!fs::exists(path))
        return {};
    auto config = Tessel::FileHelper::ReadJsonFile<Tessel::ResVersion>(path.string(), true);
    if (!config)
        throw std::runtime_error(path.string() + " cannot be read");
    return *config;
}

std::string ShaOf(const fs::path& path) {
    auto sha = Tessel::update::Sha256OfFile(path.string());
    if (!sha)
        throw std::runtime_error("cannot read " + path.string());
    return *sha;
}

// Copies a file into OUT and describes it for the manifest.
ManifestFile Ship(const fs::path& source, const fs::path& out, const std::string& path) {
    fs::create_directories((out / path).parent_path());
    fs::copy_file(source, out / path, fs::copy_options::overwrite_existing);
    return ManifestFile{path, fs::file_size(out / path), ShaOf(out / path)};
}

ManifestFile Write(const fs::path& out, const std::string& path,
                   const std::vector<std::uint8_t>& bytes) {
    Tessel::update::WriteWhole(out / path, bytes);
    return ManifestFile{path, bytes.size(), Tessel::update::Sha256Hex(bytes)};
}

std::string KeyFile(const UpdateOptions& options) {
    if (!options.signKey.empty())
        return options.signKey;
    std::cerr << "tessel: warning: signing with the DEVELOPMENT key (" TESSEL_UPDATE_DEV_KEY
                 "); pass --sign-key for a release\n";
    return TESSEL_UPDATE_DEV_KEY;
}

void MakeUpdate(const UpdateOptions& options) {
    const auto key = ResolveKey(options.key);
    const fs::path oldGame(options.oldDir), newGame(options.newDir), out(options.output);
    const Tessel::LuaScript oldZip = ReadPackage((oldGame / "gameres/script").string(), key);
    const Tessel::LuaScript newZip = ReadPackage((newGame / "gameres/script").string(), key);
    if (newZip.scriptVersion() <= oldZip.scriptVersion())
        throw std::runtime_error("NEW's script version (" + std::to_string(newZip.scriptVersion()) +
                                 ") must be above OLD's (" +
                                 std::to_string(oldZip.scriptVersion()) +
                                 "); pack NEW with a higher --version");
    const Tessel::update::SigningKey signer =
        Tessel::update::SigningKey::FromPemFile(KeyFile(options));
    fs::create_directories(out);

    UpdateManifest manifest;
    manifest.version = newZip.scriptVersion();
    manifest.baseVersion = oldZip.scriptVersion();
    manifest.scriptKind =
        options.patch ? Tessel::update::ScriptKind::Patch : Tessel::update::ScriptKind::Package;
    const auto script = options.patch
                            ? Tessel::LuaScript::MakePatch(oldZip, newZip).GetEncryptByte()
                            : newZip.GetEncryptByte();
    manifest.files.push_back(Write(out, UpdateManifest::kScriptPath, script));
    std::cout << (options.patch ? "script patch " : "script package ") << oldZip.scriptVersion()
              << " -> " << newZip.scriptVersion() << "\n";

    const Tessel::ResVersion oldConfig = ReadConfig(oldGame);
    Tessel::ResVersion config = ReadConfig(newGame);
    for (auto& [name, info] : config.bundles) {
        const fs::path file = newGame / "gameres" / info.abName;
        if (!Tessel::update::IsContainedPath(info.abName) || !fs::is_regular_file(file))
            throw std::runtime_error("bundle " + name + ": " + file.string() + " is missing");
        const auto old = oldConfig.bundles.find(name);
        const fs::path oldFile = oldGame / "gameres" / info.abName;
        if (old != oldConfig.bundles.end() && old->second.abName == info.abName &&
            fs::is_regular_file(oldFile) && ShaOf(oldFile) == ShaOf(file)) {
            info.isPackage = old->second.isPackage;  // it stays where devices have it
            continue;
        }
        info.isPackage = false;
        manifest.files.push_back(Ship(file, out, info.abName));
        std::cout << "bundle " << name << " (" << info.abName << ")\n";
    }
    if (fs::exists(newGame / "gameres" / UpdateManifest::kConfigPath)) {
        const fs::path path = out / UpdateManifest::kConfigPath;
        Tessel::FileHelper::WriteJsonObj(path.string(), config, true, false);
        manifest.files.push_back(
            ManifestFile{UpdateManifest::kConfigPath, fs::file_size(path), ShaOf(path)});
    }

    const std::string json = manifest.ToJson();
    const std::vector<std::uint8_t> bytes(json.begin(), json.end());
    Tessel::update::WriteWhole(out / UpdateManifest::kFileName, bytes);
    const std::string signature = Tessel::update::ToHex(signer.Sign(bytes)) + "\n";
    Tessel::update::WriteWhole(out / UpdateManifest::kSignatureName,
                               std::vector<std::uint8_t>(signature.begin(), signature.end()));
    std::cout << "version " << manifest.version << " for version " << manifest.baseVersion << ": "
              << manifest.files.size() << " files, " << manifest.TotalBytes()
              << " bytes to download\n";
}

}  // namespace

void AddUpdateCommand(CLI::App& app) {
    CLI::App* update = app.add_subcommand("update", "Make hot updates");
    update->require_subcommand(1);
    auto options = std::make_shared<UpdateOptions>();
    CLI::App* make = update->add_subcommand(
        "make", "Write the signed manifest and the files of the update from OLD to NEW");
    make->add_option("OLD_GAME_DIR", options->oldDir, "The game as players run it now")->required();
    make->add_option("NEW_GAME_DIR", options->newDir, "The game as the update makes it")
        ->required();
    make->add_option("OUT_DIR", options->output, "Folder the server offers")->required();
    make->add_flag("--patch", options->patch, "Ship a script patch instead of the whole package");
    make->add_option("--sign-key", options->signKey,
                     "Ed25519 private key (PEM) to sign with; default: the development key");
    AddKeyOption(make, options->key);
    make->callback([options] { MakeUpdate(*options); });
}

}  // namespace tessel_tool
