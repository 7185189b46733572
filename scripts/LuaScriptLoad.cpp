#include "scripts/LuaScriptLoad.h"

#include <filesystem>
#include <stdexcept>

#include "assets/WWWFileLoad.h"
#include "core/TesselDebug.h"
#include "platform/engine/Application.h"

namespace Tessel {
namespace {

constexpr const char kPackagePath[] = "/gameres/script";
constexpr std::string_view kLuaEnding = ".lua";

std::string LookupName(const std::string& fileName) {
    const bool hasEnding =
        fileName.size() >= kLuaEnding.size() &&
        fileName.compare(fileName.size() - kLuaEnding.size(), kLuaEnding.size(), kLuaEnding) == 0;
    return hasEnding ? fileName : fileName + std::string(kLuaEnding);
}

LuaScript::Bytes& PackageKey() {
    static LuaScript::Bytes key = LuaScript::LUA_KEY();
    return key;
}

}  // namespace

void LuaScriptLoad::SetPackageKey(LuaScript::Bytes key) {
    PackageKey() = std::move(key);
}

const LuaScript::Bytes& LuaScriptLoad::packageKey() {
    return PackageKey();
}

std::shared_ptr<LuaScriptLoad> LuaScriptLoad::Create() {
    auto loader = std::make_shared<LuaScriptLoad>(Passkey{});
    script::FileLoader::Install(loader);
    return loader;
}

LuaScriptLoad::LuaScriptLoad(Passkey)
    : script_(PackageKey()),
      packetAssetsRoot_(engine::Application::dataPath() + kPackagePath),
      sdCardDataRoot_(engine::Application::persistentDataPath() + kPackagePath),
      defaultLookup_(script::FileLoader::DefaultSearchDirs()) {}

void LuaScriptLoad::LoadScript() {
    for (const std::string& candidate : {sdCardDataRoot_}) {
        if (std::filesystem::is_regular_file(candidate)) {
            TesselDebug::Log("LuaScriptLoad --> " + candidate);
            script_.LoadFrom(candidate);
            return;
        }
    }
    TesselDebug::Log("LuaScriptLoad --> " + packetAssetsRoot_);
    WWWFileLoad* reader = WWWFileLoad::Instance();
    if (reader == nullptr) {
        throw std::logic_error("LuaScriptLoad needs the WWWFileLoad component");
    }
    // A read that failed (no packaged copy) brings nothing back: the store stays empty and
    // the entry script is then reported as not found, rather than as a damaged package.
    const WWWFileLoad::Request request = reader->Load(packetAssetsRoot_);
    if (request && request->error()) {
        TesselDebug::LogWarning("LuaScriptLoad: no script package: " + *request->error());
    } else if (request) {
        script_.LoadFrom(request->data());
    }
}

std::optional<std::string> LuaScriptLoad::ReadFile(const std::string& fileName) {
    const std::string lookup = LookupName(fileName);
    if (std::optional<std::string> source = script_.LoadText(lookup)) {
        return source;
    }
    TesselDebug::Log("LuaScriptLoad ->" + fileName);
    return defaultLookup_.ReadFile(lookup);
}

}  // namespace Tessel
