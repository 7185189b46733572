#include "update/UpdateStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/engine/AtomicFile.h"
#include "update/UpdateCrypto.h"

namespace Tessel::update {
namespace {

using Json = nlohmann::json;

constexpr const char* kStateName = "state.json";
constexpr const char* kFilesName = "files.json";

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void CreateParent(const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error)
        throw UpdateError("cannot create " + path.parent_path().string() + ": " + error.message());
}

[[noreturn]] void FailWith(const std::string& what, const fs::path& path, int code) {
    throw UpdateError(what + " " + path.string() + ": " + std::strerror(code));
}

// Copies source to a fresh file at `temporary`, synced before it is closed.
void CopyDurably(const fs::path& source, const fs::path& temporary) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        FailWith("cannot read", source, errno);
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        FailWith("cannot write", temporary, code);
    }
    char buffer[1 << 16];
    int code = 0;
    for (;;) {
        const ssize_t count = ::read(in, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            code = count < 0 ? errno : 0;
            break;
        }
        for (ssize_t done = 0; done < count && code == 0;) {
            const ssize_t written =
                ::write(out, buffer + done, static_cast<std::size_t>(count - done));
            if (written < 0 && errno != EINTR)
                code = errno;
            else if (written > 0)
                done += written;
        }
        if (code != 0)
            break;
    }
    if (code == 0 && engine::AtomicFile::Sync(out) != 0)
        code = errno;
    ::close(in);
    if (::close(out) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        FailWith("cannot copy to", temporary, code);
    }
}

Json FileToJson(const ManifestFile& file) {
    return {{"path", file.path}, {"size", file.size}, {"sha256", file.sha256}};
}

}  // namespace

bool UpdateState::IsGood(int version) const {
    return Contains(good, version);
}
bool UpdateState::IsBad(int version) const {
    return Contains(bad, version);
}

void UpdateState::MarkGood(int version) {
    if (!IsGood(version))
        good.push_back(version);
}

void UpdateState::MarkBad(int version) {
    good.erase(std::remove(good.begin(), good.end(), version), good.end());
    if (!IsBad(version))
        bad.push_back(version);
    if (bad.size() > UpdateStore::kMaxBad)
        bad.erase(bad.begin());
}

UpdateStore::UpdateStore(const std::string& persistentDir)
    : live_(fs::path(persistentDir) / "gameres"), root_(fs::path(persistentDir) / kFolder) {}

fs::path UpdateStore::versionDir(int version) const {
    return root_ / "versions" / std::to_string(version);
}

UpdateState UpdateStore::LoadState() const {
    UpdateState state;
    const auto bytes = ReadWhole(root_ / kStateName);
    if (!bytes)
        return state;
    try {
        const Json json = Json::parse(bytes->begin(), bytes->end());
        state.live = json.value("live", 0);
        state.target = json.value("target", 0);
        state.booting = json.value("booting", 0);
        state.bootingUnmanaged = json.value("bootingUnmanaged", false);
        state.good = json.value("good", std::vector<int>{});
        state.bad = json.value("bad", std::vector<int>{});
        state.liveFiles = json.value("liveFiles", std::vector<std::string>{});
    } catch (const Json::exception&) {
        return UpdateState{};
    }
    // A record is ours, yet a path in it must still stay inside gameres/.
    std::erase_if(state.liveFiles, [](const std::string& path) { return !IsContainedPath(path); });
    return state;
}

void UpdateStore::SaveState(const UpdateState& state) const {
    const Json json = {{"live", state.live},          {"target", state.target},
                       {"booting", state.booting},    {"bootingUnmanaged", state.bootingUnmanaged},
                       {"good", state.good},          {"bad", state.bad},
                       {"liveFiles", state.liveFiles}};
    const std::string text = json.dump(1);
    WriteWhole(root_ / kStateName,
               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::optional<VersionFiles> UpdateStore::ReadVersion(int version) const {
    const auto bytes = ReadWhole(versionDir(version) / kFilesName);
    if (!bytes)
        return std::nullopt;
    try {
        const Json json = Json::parse(bytes->begin(), bytes->end());
        VersionFiles files{json.at("version").get<int>(), {}};
        for (const Json& file : json.at("files")) {
            ManifestFile entry{file.at("path").get<std::string>(),
                               file.at("size").get<std::uint64_t>(),
                               file.at("sha256").get<std::string>()};
            if (!IsContainedPath(entry.path))
                return std::nullopt;
            files.files.push_back(std::move(entry));
        }
        if (files.version != version)
            return std::nullopt;
        return files;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

void UpdateStore::CommitVersion(const VersionFiles& files) const {
    Json list = Json::array();
    for (const ManifestFile& file : files.files)
        list.push_back(FileToJson(file));
    const std::string text = Json{{"version", files.version}, {"files", list}}.dump(1);
    WriteWhole(versionDir(files.version) / kFilesName,
               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

bool UpdateStore::VerifyVersion(const VersionFiles& files) const {
    const fs::path dir = versionDir(files.version);
    for (const ManifestFile& file : files.files) {
        std::error_code error;
        if (fs::file_size(dir / file.path, error) != file.size || error)
            return false;
        if (Sha256OfFile((dir / file.path).string()) != file.sha256)
            return false;
    }
    return true;
}

void UpdateStore::Install(UpdateState& state, int version) const {
    std::vector<std::string> placed;
    if (version != 0) {
        const auto files = ReadVersion(version);
        if (!files)
            throw UpdateError("version " + std::to_string(version) + " is incomplete");
        for (const ManifestFile& file : files->files) {
            PlaceFile(versionDir(version) / file.path, live_ / file.path);
            placed.push_back(file.path);
        }
    }
    for (const std::string& old : state.liveFiles) {
        if (std::find(placed.begin(), placed.end(), old) != placed.end())
            continue;
        std::error_code ignored;
        fs::remove(live_ / old, ignored);
    }
    engine::AtomicFile::SyncDirectoryOf((live_ / "x").string());
    state.live = version;
    state.liveFiles = std::move(placed);
    SaveState(state);
}

void UpdateStore::SetAsideLive(UpdateState& state) const {
    std::vector<std::string> paths = state.liveFiles;
    paths.push_back(UpdateManifest::kScriptPath);
    paths.push_back(UpdateManifest::kConfigPath);
    std::error_code ignored;
    fs::remove_all(rejected(), ignored);
    for (const std::string& path : paths) {
        if (!fs::exists(live_ / path, ignored))
            continue;
        CreateParent(rejected() / path);
        fs::rename(live_ / path, rejected() / path, ignored);
        if (ignored)
            fs::remove(live_ / path, ignored);
    }
    engine::AtomicFile::SyncDirectoryOf((live_ / "x").string());
    state.live = 0;
    state.liveFiles.clear();
    SaveState(state);
}

void UpdateStore::Stage(std::span<const std::uint8_t> manifest,
                        std::span<const std::uint8_t> signature) const {
    const auto staged = ReadWhole(staging() / UpdateManifest::kFileName);
    if (!staged || !std::equal(staged->begin(), staged->end(), manifest.begin(), manifest.end())) {
        std::error_code ignored;
        fs::remove_all(staging(), ignored);
    }
    WriteWhole(staging() / UpdateManifest::kFileName, manifest);
    WriteWhole(staging() / UpdateManifest::kSignatureName, signature);
}

void UpdateStore::RemoveLeftovers(const UpdateState& state) const {
    std::error_code ignored;
    // A staged update newer than the live version may still be on its way.
    const auto staged = ReadWhole(staging() / UpdateManifest::kFileName);
    int stagedVersion = 0;
    if (staged) {
        try {
            stagedVersion = UpdateManifest::Parse(*staged).version;
        } catch (const UpdateError&) {
        }
    }
    if (stagedVersion <= std::max(state.live, state.target))
        fs::remove_all(staging(), ignored);
    fs::remove_all(rejected(), ignored);
    const fs::path versions = root_ / "versions";
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(versions, ignored), end; !ignored && it != end;
         it.increment(ignored))
        if (it->path().filename() != std::to_string(state.live) &&
            it->path().filename() != std::to_string(state.target) &&
            it->path().filename() != std::to_string(stagedVersion))
            stale.push_back(it->path());
    for (const fs::path& path : stale)
        fs::remove_all(path, ignored);
}

void PlaceFile(const fs::path& source, const fs::path& target) {
    CreateParent(target);
    engine::AtomicFile::RemoveStaleTemporaries(target.string());
    const fs::path temporary = engine::AtomicFile::TemporaryPathFor(target.string());
    if (::link(source.c_str(), temporary.c_str()) != 0)
        CopyDurably(source, temporary);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        FailWith("cannot replace", target, code);
    }
    // The rename must last before anything records it (each folder syncs on its own).
    engine::AtomicFile::SyncDirectoryOf(target.string());
}

void WriteWhole(const fs::path& target, std::span<const std::uint8_t> bytes) {
    CreateParent(target);
    try {
        engine::AtomicFile::Replace(target.string(), bytes);
    } catch (const engine::AtomicFile::Error& error) {
        throw UpdateError(std::string("cannot write ") + error.what());
    }
}

std::optional<std::vector<std::uint8_t>> ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
    if (file.bad())
        return std::nullopt;
    return bytes;
}

}  // namespace Tessel::update
