#pragma once
// Builds small game directories with the library: a script package holding the
// runtime's base scripts and the given scripts, and optionally a resource configuration.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "assets/ResVersion.h"
#include "core/FileHelper.h"
#include "platform/script/LuaState.h"
#include "scripts/LuaScript.h"
#include "tests/scripts/ScriptFixtures.h"

namespace Tessel::testing {

inline std::string SourceDir() {
    const char* dir = std::getenv("TESSEL_SOURCE_DIR");
    return dir ? dir : ".";
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

using Scripts = std::vector<std::pair<std::string, std::string>>;

// Writes <dir>/gameres/script: the base scripts from the source tree plus `scripts`.
inline void WritePackage(const std::filesystem::path& dir, const Scripts& scripts) {
    LuaScript package;
    for (const std::string& name : script::BaseScriptNames()) {
        const std::string file = name.substr(name.find('/') + 1);
        package.AddScript(name, ToBytes(ReadText(SourceDir() + "/runtime/" + file)));
    }
    for (const auto& [name, source] : scripts)
        package.AddScript(name, ToBytes(source));
    package.SaveToFile((dir / "gameres" / "script").string(), 1);
}

// Writes <dir>/gameres/resconfig.jz with one bundle entry.
inline void WriteConfig(const std::filesystem::path& dir) {
    ResVersion config;
    config.version = 3;
    config.bundles["ui/none"] = ResInfo{"ui/none.ab", "", true, {}};
    FileHelper::WriteJsonObj((dir / "gameres" / "resconfig.jz").string(), config, true, false);
}

}  // namespace Tessel::testing
