#include "scripts/LuaScript.h"

#include <lz4.h>

#include <algorithm>
#include <filesystem>

#include "core/FileHelper.h"
#include "core/MD5Helper.h"
#include "core/TesselDebug.h"
#include "scripts/ScriptKey.h"
#include "scripts/XXTEA.h"

namespace Tessel {
namespace {

constexpr std::size_t kWriterCapacity = 2 * 1024 * 1024;
// An LZ4 block cannot expand by more than this factor.
constexpr std::size_t kMaxLz4Ratio = 255;
constexpr const char kLuaEnding[] = ".lua";

LuaFileInfo ReadEntry(PayloadReader& reader) {
    LuaFileInfo info;
    info.name = reader.ReadString("name");
    info.hash = reader.ReadString("hash");
    info.uncompressLength = reader.ReadInt32("uncompressed length");
    const std::int32_t compressedLength = reader.ReadInt32("compressed length");
    if (info.uncompressLength < 0 || compressedLength < 0) {
        throw ScriptPackageError("the entry " + info.name + " has a negative length");
    }
    const auto data = reader.ReadBytes(static_cast<std::size_t>(compressedLength), "data");
    info.compressData.assign(data.begin(), data.end());
    return info;
}

void WriteEntry(PayloadWriter& writer, const LuaFileInfo& info) {
    writer.WriteString(info.name);
    writer.WriteString(info.hash);
    writer.WriteInt32(info.uncompressLength);
    writer.WriteInt32(static_cast<std::int32_t>(info.compressData.size()));
    writer.WriteBytes(info.compressData);
}

bool EndsWith(const std::string& text, std::string_view ending) {
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

}  // namespace

// The build refuses other lengths at configure time; this keeps the two in step.
static_assert(sizeof(kScriptKey) - 1 == 16, "the script key must be 16 characters");

const LuaScript::Bytes& LuaScript::LUA_KEY() {
    static const Bytes key(std::begin(kScriptKey), std::end(kScriptKey) - 1);
    return key;
}

std::optional<LuaScript::Bytes> LuaScript::Load(const std::string& name) const {
    return Decompress<Bytes>(name);
}

std::optional<std::string> LuaScript::LoadText(const std::string& name) const {
    return Decompress<std::string>(name);
}

// Decompresses into a buffer of exactly the recorded size; nothing is cached.
template <class Buffer>
std::optional<Buffer> LuaScript::Decompress(const std::string& name) const {
    const auto found = fileDict_.find(name);
    if (found == fileDict_.end()) {
        return std::nullopt;
    }
    const LuaFileInfo& info = found->second;
    Buffer bytes(static_cast<std::size_t>(info.uncompressLength), 0);
    DecompressInto(info, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

void LuaScript::ForEachScript(const ScriptVisitor& visit) const {
    Bytes buffer;
    for (const auto& [name, info] : fileDict_) {
        const auto length = static_cast<std::size_t>(info.uncompressLength);
        // Grown, never shrunk: the zero-fill of resize is paid once per new maximum.
        if (buffer.size() < length) {
            buffer.resize(length);
        }
        DecompressInto(info, buffer.data(), length);
        visit(info, std::span<const std::uint8_t>(buffer.data(), length));
    }
}

void LuaScript::DecompressInto(const LuaFileInfo& info, std::uint8_t* out, std::size_t length) {
    if (length == 0 && info.compressData.empty()) {
        return;
    }
    if (length > info.compressData.size() * kMaxLz4Ratio) {
        throw ScriptPackageError("the script " + info.name + " has a wrong recorded length");
    }
    const int written = LZ4_decompress_safe(
        reinterpret_cast<const char*>(info.compressData.data()), reinterpret_cast<char*>(out),
        static_cast<int>(info.compressData.size()), static_cast<int>(length));
    if (written < 0 || static_cast<std::size_t>(written) != length) {
        throw ScriptPackageError("the script " + info.name + " cannot be decompressed");
    }
}

void LuaScript::LoadFrom(std::span<const std::uint8_t> encryptData) {
    const Bytes payload = XXTEA::Decrypt(encryptData, key_);
    Parse(payload);
}

// Reads into a fresh package and takes it over only when the whole payload was read,
// so a damaged package never leaves a half-filled table behind.
void LuaScript::Parse(std::span<const std::uint8_t> payload) {
    PayloadReader reader(payload);
    LuaScript read(key_);
    read.scriptVersion_ = reader.ReadInt32("version");
    read.scriptHashCode_ = reader.ReadString("hash");
    const std::int32_t count = reader.ReadInt32("count");
    if (count < 0) {
        throw ScriptPackageError("the package has a negative entry count");
    }
    for (std::int32_t i = 0; i < count; ++i) {
        read.Insert(ReadEntry(reader));
    }
    fileDict_ = std::move(read.fileDict_);
    scriptVersion_ = read.scriptVersion_;
    scriptHashCode_ = std::move(read.scriptHashCode_);
}

void LuaScript::Insert(LuaFileInfo info) {
    const auto [slot, inserted] = fileDict_.try_emplace(info.name);
    if (!inserted) {
        throw ScriptPackageError("the package holds the name " + info.name + " twice");
    }
    slot->second = std::move(info);
}

void LuaScript::LoadFrom(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) {
        TesselDebug::LogError("脚本文件不存在 " + path);
        return;
    }
    const auto bytes = FileHelper::ReadAllBytes(path, false);
    if (!bytes) {
        TesselDebug::LogError("加载脚本错误");
        return;
    }
    LoadFrom(*bytes);
}

std::unique_ptr<LuaScript> LuaScript::CreataFrom(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) {
        return nullptr;
    }
    const auto bytes = FileHelper::ReadAllBytes(path, false);
    if (!bytes) {
        return nullptr;
    }
    auto script = std::make_unique<LuaScript>();
    script->LoadFrom(*bytes);
    return script;
}

void LuaScript::LoadFromDir(const std::string& luaDir) {
    fileDict_.clear();
    AddLoadFromDir(luaDir);
}

std::vector<std::string> LuaScript::ListScripts(const std::string& luaDir) {
    const std::filesystem::path root(luaDir);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        if (item.is_regular_file() && EndsWith(item.path().filename().string(), kLuaEnding)) {
            names.push_back(item.path().lexically_relative(root).generic_string());
        }
    }
    return names;
}

void LuaScript::AddLoadFromDir(const std::string& luaDir) {
    for (const std::string& name : ListScripts(luaDir)) {
        const std::string path = luaDir + "/" + name;
        const auto source = FileHelper::ReadAllBytes(path, false);
        if (!source) {
            throw ScriptPackageError("the script " + path + " cannot be read");
        }
        AddScript(name, *source);
    }
}

void LuaScript::AddScript(const std::string& name, std::span<const std::uint8_t> source) {
    if (source.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) {
        throw ScriptPackageError("the script " + name + " is too large for one LZ4 block");
    }
    LuaFileInfo info;
    info.name = name;
    info.uncompressLength = static_cast<std::int32_t>(source.size());
    info.compressData.resize(static_cast<std::size_t>(LZ4_compressBound(info.uncompressLength)));
    const int written =
        LZ4_compress_default(reinterpret_cast<const char*>(source.data()),
                             reinterpret_cast<char*>(info.compressData.data()),
                             info.uncompressLength, static_cast<int>(info.compressData.size()));
    if (written <= 0) {
        throw ScriptPackageError("the script " + name + " cannot be compressed");
    }
    info.compressData.resize(static_cast<std::size_t>(written));
    info.hash = MD5Helper::HashBytes(info.compressData);
    Insert(std::move(info));
}

std::string LuaScript::HashScriptCode() const {
    std::string text = std::to_string(fileDict_.size());
    for (const auto& [name, info] : fileDict_) {
        text += name;
        text += info.hash;
        text += std::to_string(info.uncompressLength);
    }
    return MD5Helper::HashString(text);
}

LuaScript::Bytes LuaScript::GetEncryptByte(std::int32_t version) const {
    PayloadWriter writer(kWriterCapacity);
    writer.WriteInt32(version);
    writer.WriteString(HashScriptCode());
    writer.WriteInt32(static_cast<std::int32_t>(fileDict_.size()));
    for (const auto& entry : fileDict_) {
        WriteEntry(writer, entry.second);
    }
    return XXTEA::Encrypt(writer.bytes(), key_);
}

LuaScript::Bytes LuaScript::SaveToFile(const std::string& path, std::int32_t version) const {
    Bytes bytes = GetEncryptByte(version);
    FileHelper::WriteAllBytes(path, bytes, false);
    return bytes;
}

LuaScript::Bytes LuaScript::Encrypt(std::span<const std::uint8_t> data) {
    return XXTEA::Encrypt(data, LUA_KEY());
}

LuaScript::Bytes LuaScript::Decrypt(std::span<const std::uint8_t> data) {
    return XXTEA::Decrypt(data, LUA_KEY());
}

}  // namespace Tessel
