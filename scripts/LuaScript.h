#pragma once
// A script package in memory: name -> compressed entry, with the package version and
// content hash. Reads and writes the enciphered package file; builds packages from a
// directory of ".lua" files; computes and applies patches between packages.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scripts/LuaFileInfo.h"
#include "scripts/PayloadCodec.h"

namespace Tessel {

class LuaScript {
  public:
    using Bytes = std::vector<std::uint8_t>;
    using FileDict = std::map<std::string, LuaFileInfo>;

    // The package key of this build (a build setting).
    static const Bytes& LUA_KEY();

    // A package enciphered with the build's key, or with another one (the packaging tool).
    LuaScript() : LuaScript(LUA_KEY()) {}
    explicit LuaScript(Bytes key) : key_(std::move(key)) {}

    // The decompressed bytes of the entry with exactly this name; nullopt when there is
    // none. A corrupt block or a wrong recorded length throws ScriptPackageError.
    std::optional<Bytes> Load(const std::string& name) const;
    // The same bytes as text, for the script runtime.
    std::optional<std::string> LoadText(const std::string& name) const;
    // Decompresses every entry in name order into one buffer reused from entry to entry,
    // so loading a whole package allocates only while that buffer grows to the largest
    // script. `visit` gets the entry and its bytes, which stay valid until it returns. A
    // corrupt block throws ScriptPackageError once the entries before it were visited.
    using ScriptVisitor =
        std::function<void(const LuaFileInfo& entry, std::span<const std::uint8_t> bytes)>;
    void ForEachScript(const ScriptVisitor& visit) const;

    // Deciphers, then replaces the entries with those of the payload. A wrong key throws
    // CipherError, a payload that cannot be read throws ScriptPackageError; either way
    // the previous contents stay as they were.
    void LoadFrom(std::span<const std::uint8_t> encryptData);
    // Logs and changes nothing when the file is missing or unreadable.
    void LoadFrom(const std::string& path);
    // nullptr when the file is missing or unreadable.
    static std::unique_ptr<LuaScript> CreataFrom(const std::string& path);

    // Every ".lua" file under luaDir, named by its path relative to luaDir with "/"
    // separators. A name already present throws ScriptPackageError.
    void LoadFromDir(const std::string& luaDir);
    void AddLoadFromDir(const std::string& luaDir);
    // The package names of the ".lua" files under luaDir (the ending is case-sensitive).
    static std::vector<std::string> ListScripts(const std::string& luaDir);
    // Adds one script, compressed as one LZ4 block (throws on a repeated name).
    void AddScript(const std::string& name, std::span<const std::uint8_t> source);

    std::string HashScriptCode() const;
    Bytes GetEncryptByte(std::int32_t version) const;
    Bytes GetEncryptByte() const { return GetEncryptByte(scriptVersion_); }
    Bytes SaveToFile(const std::string& path, std::int32_t version) const;
    Bytes SaveToFile(const std::string& path) const { return SaveToFile(path, scriptVersion_); }

    // The patch that turns oldZip into newZip: changed and added entries as they are in
    // newZip, a deletion marker for each removed one. Logs a summary.
    static LuaScript MakePatch(const LuaScript& oldZip, const LuaScript& newZip);
    // Applies a patch of a newer version in place; an older or equal one is refused with
    // an error line. Returns whether it was applied.
    bool MergePatch(const LuaScript& patch);

    static Bytes Encrypt(std::span<const std::uint8_t> data);
    static Bytes Decrypt(std::span<const std::uint8_t> data);

    std::int32_t scriptVersion() const { return scriptVersion_; }
    void SetScriptVersion(std::int32_t version) { scriptVersion_ = version; }
    const std::string& scriptHashCode() const { return scriptHashCode_; }
    const FileDict& fileDict() const { return fileDict_; }
    const Bytes& key() const { return key_; }

  private:
    template <class Buffer>
    std::optional<Buffer> Decompress(const std::string& name) const;
    // Decompresses info into out[0, length), which must be at least that long.
    static void DecompressInto(const LuaFileInfo& info, std::uint8_t* out, std::size_t length);
    void Parse(std::span<const std::uint8_t> payload);
    void Insert(LuaFileInfo info);

    Bytes key_;
    FileDict fileDict_;
    std::int32_t scriptVersion_ = 0;
    std::string scriptHashCode_;
};

}  // namespace Tessel
