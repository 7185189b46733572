#pragma once
// The script runtime's file loader for the game: serves the entry script, `require`d
// modules and the runtime's base scripts from the script package held in memory. The
// persistent copy of the package (written by a script update) wins over the packaged one.

#include <memory>
#include <optional>
#include <string>

#include "platform/script/FileLoader.h"
#include "scripts/LuaScript.h"

namespace Tessel {

class LuaScriptLoad final : public script::FileLoader {
    struct Passkey {};

  public:
    // Creates an empty loader and installs it as the runtime's file loader, replacing any
    // other. The roots are "/gameres/script" below the engine's two data directories.
    static std::shared_ptr<LuaScriptLoad> Create();
    explicit LuaScriptLoad(Passkey);

    // The key the loaders created from now on decipher with (default: the build's key);
    // the tools set the one given on their command line.
    static void SetPackageKey(LuaScript::Bytes key);
    static const LuaScript::Bytes& packageKey();

    // Fills the package from the persistent copy when that file exists, else from the
    // packaged copy read through WWWFileLoad (which must be present). An undecodable
    // package throws; a packaged read that times out leaves the package empty.
    void LoadScript();

    // "a/b" and "a/b.lua" both read the entry "a/b.lua"; other names go to the default
    // lookup over the runtime's search directories.
    std::optional<std::string> ReadFile(const std::string& fileName) override;

    LuaScript& GetLuaScript() { return script_; }
    const std::string& packetAssetsRoot() const { return packetAssetsRoot_; }
    const std::string& sdCardDataRoot() const { return sdCardDataRoot_; }

  private:
    LuaScript script_;
    std::string packetAssetsRoot_;
    std::string sdCardDataRoot_;
    script::SearchPathLoader defaultLookup_;
};

}  // namespace Tessel
