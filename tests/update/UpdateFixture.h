#pragma once
// Game directories of numbered versions and the updates between them, built with the
// library and the tessel tool, for the update layer's tests. Version N has a script
// package of version N whose GameStart logs "game version N runs" (and calls MarkBootOk),
// a configuration of
// version N and one bundle file "ui/panel.ab" holding "panel N".

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "tests/launch/Command.h"
#include "tests/launch/GameDir.h"
#include "update/UpdateCrypto.h"
#include "update/UpdateManifest.h"

namespace Tessel::testing {

namespace fs = std::filesystem;

// GameStart confirms its own boot unless told not to.
inline std::string EntryScript(int version, bool markBootOk = true) {
    return "function GameStart() TesselDebug.Log('game version " + std::to_string(version) +
           " runs')" + (markBootOk ? " Tessel.HotUpdate.MarkBootOk()" : "") + " end\n";
}

inline void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
    const std::string text = ReadText(path);
    return {text.begin(), text.end()};
}

// A package of the base scripts plus these, at `version`, enciphered with `key`.
inline std::vector<std::uint8_t> PackageBytes(int version, const Scripts& scripts,
                                              const LuaScript::Bytes& key = LuaScript::LUA_KEY()) {
    LuaScript package(key);
    for (const std::string& name : script::BaseScriptNames()) {
        const std::string file = name.substr(name.find('/') + 1);
        package.AddScript(name, ToBytes(ReadText(SourceDir() + "/runtime/" + file)));
    }
    for (const auto& [name, source] : scripts)
        package.AddScript(name, ToBytes(source));
    return package.GetEncryptByte(version);
}

// <dir>/gameres/resconfig.jz of `version` naming ui/panel (packaged or persistent).
inline void WriteVersionConfig(const fs::path& dir, int version, bool panelPackaged = true) {
    ResVersion config;
    config.version = version;
    config.bundles["ui/panel"] = ResInfo{"ui/panel.ab", "", panelPackaged, {}};
    FileHelper::WriteJsonObj((dir / "gameres" / "resconfig.jz").string(), config, true, false);
}

// A whole game directory of `version`.
inline void WriteGame(const fs::path& dir, int version, const std::string& entry = "") {
    const auto bytes =
        PackageBytes(version, {{"GameLaunch.lua", entry.empty() ? EntryScript(version) : entry}});
    fs::create_directories(dir / "gameres");
    std::ofstream(dir / "gameres" / "script", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    WriteVersionConfig(dir, version);
    WriteText(dir / "gameres" / "ui" / "panel.ab", "panel " + std::to_string(version));
}

// `tessel update make OLD NEW OUT [--patch]`; the tool's outcome.
inline Outcome MakeUpdate(const fs::path& scratch, const fs::path& oldGame, const fs::path& newGame,
                          const fs::path& out, bool patch) {
    return RunTessel(scratch, "update make " + oldGame.string() + " " + newGame.string() + " " +
                                  out.string() + (patch ? " --patch" : ""));
}

// Signs a manifest with the development key, as the tool does.
inline std::string SignedHex(const std::string& manifest) {
    const auto key = update::SigningKey::FromPemFile(TESSEL_UPDATE_DEV_KEY);
    return update::ToHex(key.Sign(std::vector<std::uint8_t>(manifest.begin(), manifest.end())));
}

// Writes the manifest and its development-key signature into dir.
inline void WriteSignedManifest(const fs::path& dir, const update::UpdateManifest& manifest) {
    const std::string json = manifest.ToJson();
    WriteText(dir / update::UpdateManifest::kFileName, json);
    WriteText(dir / update::UpdateManifest::kSignatureName, SignedHex(json));
}

}  // namespace Tessel::testing
