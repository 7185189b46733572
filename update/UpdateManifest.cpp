#include "update/UpdateManifest.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>

#include "update/UpdateCrypto.h"

namespace Tessel::update {
namespace {

using Json = nlohmann::json;

std::uint64_t SizeOf(const Json& file, const std::string& path) {
    const Json& size = file.at("size");
    if (!size.is_number_unsigned() || size.get<std::uint64_t>() > UpdateManifest::kMaxFileSize)
        throw UpdateError("the manifest gives " + path + " an impossible size");
    return size.get<std::uint64_t>();
}

std::string ShaOf(const Json& file, const std::string& path) {
    const std::string sha = file.at("sha256").get<std::string>();
    const auto bytes = FromHex(sha);
    if (!bytes || bytes->size() != 32)
        throw UpdateError("the manifest gives " + path + " no valid SHA-256");
    std::string lower = sha;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

ScriptKind KindOf(const Json& file) {
    const std::string kind = file.value("kind", std::string("package"));
    if (kind == "package")
        return ScriptKind::Package;
    if (kind == "patch")
        return ScriptKind::Patch;
    throw UpdateError("the manifest's script kind \"" + kind.substr(0, 16) + "\" is unknown");
}

int VersionOf(const Json& root, const char* name) {
    const Json& value = root.at(name);
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > std::numeric_limits<int>::max())
        throw UpdateError(std::string("the manifest's ") + name + " is not a version number");
    return value.get<int>();
}

ManifestFile ReadFile(const Json& file, UpdateManifest& manifest) {
    const std::string path = file.at("path").get<std::string>();
    if (path.size() > UpdateManifest::kMaxPathLength || !IsContainedPath(path))
        throw UpdateError("the manifest path \"" + path.substr(0, 64) +
                          "\" leaves the update folder");
    if (path == UpdateManifest::kScriptPath)
        manifest.scriptKind = KindOf(file);
    return ManifestFile{path, SizeOf(file, path), ShaOf(file, path)};
}

}  // namespace

bool IsContainedPath(std::string_view path) {
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7f || c == '\\' || c == ':')
                return false;
        start = end + 1;
    }
    return true;
}

UpdateManifest UpdateManifest::Parse(std::span<const std::uint8_t> json) {
    if (json.size() > kMaxBytes)
        throw UpdateError("the manifest is larger than 1 MiB");
    UpdateManifest manifest;
    try {
        const Json root = Json::parse(json.begin(), json.end());
        manifest.version = VersionOf(root, "version");
        manifest.baseVersion = VersionOf(root, "baseVersion");
        const Json& files = root.at("files");
        if (!files.is_array() || files.size() > kMaxFiles)
            throw UpdateError("the manifest lists too many files");
        std::set<std::string> seen;
        for (const Json& file : files) {
            manifest.files.push_back(ReadFile(file, manifest));
            if (!seen.insert(manifest.files.back().path).second)
                throw UpdateError("the manifest lists " + manifest.files.back().path + " twice");
        }
    } catch (const Json::exception& error) {
        throw UpdateError(std::string("the manifest cannot be read: ") + error.what());
    }
    if (manifest.version <= 0 || manifest.version <= manifest.baseVersion)
        throw UpdateError("the manifest's version must be above its base version");
    return manifest;
}

UpdateManifest UpdateManifest::Verify(std::span<const std::uint8_t> json,
                                      std::span<const std::uint8_t> signature,
                                      std::span<const std::uint8_t> publicKey) {
    std::string text(signature.begin(), signature.end());
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    const auto raw = FromHex(text);
    if (!raw || !VerifySignature(publicKey, json, *raw))
        throw UpdateError("the manifest signature does not verify");
    return Parse(json);
}

std::string UpdateManifest::ToJson() const {
    Json files = Json::array();
    for (const ManifestFile& file : this->files) {
        Json entry = {{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}};
        if (file.path == kScriptPath)
            entry["kind"] = scriptKind == ScriptKind::Patch ? "patch" : "package";
        files.push_back(entry);
    }
    const Json root = {{"version", version}, {"baseVersion", baseVersion}, {"files", files}};
    return root.dump(2) + "\n";
}

std::uint64_t UpdateManifest::TotalBytes() const {
    std::uint64_t total = 0;
    for (const ManifestFile& file : files)
        total += file.size;
    return total;
}

const ManifestFile* UpdateManifest::Find(std::string_view path) const {
    for (const ManifestFile& file : files)
        if (file.path == path)
            return &file;
    return nullptr;
}

}  // namespace Tessel::update
