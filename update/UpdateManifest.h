#pragma once
// The signed description of one update: its version, the version it applies to, and
// every file to download with its size and SHA-256. Paths are relative to "/gameres";
// "script" is the script package (or a patch), "resconfig.jz" the configuration, any
// other path a bundle. The signature (manifest.json.sig, 128 hex digits) is Ed25519 over
// the manifest's exact bytes.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Tessel::update {

// Every refusal of the update layer; what() is the text scripts receive.
class UpdateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct ManifestFile {
    std::string path;
    std::uint64_t size = 0;
    std::string sha256;
};

enum class ScriptKind { None, Package, Patch };

struct UpdateManifest {
    static constexpr const char* kScriptPath = "script";
    static constexpr const char* kConfigPath = "resconfig.jz";
    static constexpr const char* kFileName = "manifest.json";
    static constexpr const char* kSignatureName = "manifest.json.sig";
    // Bounds on what a manifest may describe.
    static constexpr std::size_t kMaxBytes = 1 << 20;
    static constexpr std::size_t kMaxFiles = 10000;
    static constexpr std::size_t kMaxPathLength = 240;
    static constexpr std::uint64_t kMaxFileSize = std::uint64_t{1} << 34;

    int version = 0;
    int baseVersion = 0;
    ScriptKind scriptKind = ScriptKind::None;
    std::vector<ManifestFile> files;

    // Reads a manifest; throws UpdateError naming what is wrong (a path leaving its
    // folder included).
    static UpdateManifest Parse(std::span<const std::uint8_t> json);
    // Checks the signature (hex text, surrounding white space allowed) against the
    // public key first, then parses.
    static UpdateManifest Verify(std::span<const std::uint8_t> json,
                                 std::span<const std::uint8_t> signature,
                                 std::span<const std::uint8_t> publicKey);
    std::string ToJson() const;

    std::uint64_t TotalBytes() const;
    const ManifestFile* Find(std::string_view path) const;
};

// A relative path that stays inside its folder: no leading "/", no "\", no ":", no empty,
// "." or ".." component, no control characters.
bool IsContainedPath(std::string_view path);

}  // namespace Tessel::update
