#include "update/VersionCheck.h"

#include <exception>

#include "bytes/ZipLibUtils.h"
#include "core/JsonHelper.h"
#include "update/UpdateManifest.h"

namespace Tessel::update {
namespace {

constexpr const char* kEntryScript = "GameLaunch.lua";

}  // namespace

LuaScript CheckPackage(std::span<const std::uint8_t> bytes, const LuaScript::Bytes& key) {
    LuaScript package(key);
    try {
        package.LoadFrom(bytes);
    } catch (const std::exception& error) {
        throw UpdateError(std::string("the script package cannot be deciphered: ") + error.what());
    }
    const auto entry = package.fileDict().find(kEntryScript);
    if (entry == package.fileDict().end() || entry->second.uncompressLength == 0)
        throw UpdateError("the script package has no GameLaunch.lua (a patch is no package)");
    for (const auto& [name, info] : package.fileDict())
        if (info.uncompressLength == 0 && info.compressData.empty() &&
            info.hash == std::string(32, '0'))
            throw UpdateError("the script package holds deletion markers (a patch is no package)");
    return package;
}

ResVersion CheckConfig(std::span<const std::uint8_t> bytes) {
    std::optional<std::vector<std::uint8_t>> text;
    try {
        text = ZipLibUtils::Uncompress(bytes.data(), bytes.size());
    } catch (const std::exception&) {
    }
    if (!text)
        throw UpdateError("the configuration is not gzip data");
    try {
        const auto json = JsonHelper::Json::parse(text->begin(), text->end());
        if (!json.is_object() || !json.contains("bundles") || !json.at("bundles").is_object())
            throw UpdateError("the configuration has no bundles");
        return json.get<ResVersion>();
    } catch (const JsonHelper::Json::exception& error) {
        throw UpdateError(std::string("the configuration cannot be read: ") + error.what());
    }
}

void CheckPersistentBundles(const ResVersion& config, const std::filesystem::path& persistentRoot) {
    for (const auto& [name, info] : config.bundles) {
        if (info.isPackage)
            continue;
        std::error_code error;
        if (!IsContainedPath(info.abName) ||
            !std::filesystem::is_regular_file(persistentRoot / info.abName, error))
            throw UpdateError("the configuration's bundle " + info.abName.substr(0, 64) +
                              " is missing");
    }
}

}  // namespace Tessel::update
