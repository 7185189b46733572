#pragma once
// The update layer's files in the persistent data directory.
//
//   gameres/                 the live files the loaders read (script, resconfig.jz, bundles)
//   tessel-update/state.json the record (written whole with AtomicFile): which version is
//                            live, which one should be, which one is booting, the good and
//                            the bad versions
//   tessel-update/versions/N one complete version: its files and, written last, files.json
//   tessel-update/staging/   the download area of the update being fetched
//   tessel-update/rejected/  persistent files set aside at start
//
// A version becomes the one to boot by one write of the record (its "target"); the next
// start copies (or hard-links) its folder into gameres/ and only then records it live, so
// a start cut short redoes the copy. Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "update/UpdateManifest.h"

namespace Tessel::update {

namespace fs = std::filesystem;

struct UpdateState {
    // The version whose files lie in gameres/ (0: none of the update layer's).
    int live = 0;
    // The version that should lie there (0: the packaged one).
    int target = 0;
    // The version of the boot under way; 0 when the last boot succeeded or was packaged.
    int booting = 0;
    // The booting files were not the update layer's (a game's own update).
    bool bootingUnmanaged = false;
    std::vector<int> good;
    std::vector<int> bad;
    // The gameres/ paths of the live version.
    std::vector<std::string> liveFiles;

    bool operator==(const UpdateState&) const = default;
    bool IsGood(int version) const;
    bool IsBad(int version) const;
    void MarkGood(int version);
    void MarkBad(int version);
};

// One complete version folder's list (files.json).
struct VersionFiles {
    int version = 0;
    std::vector<ManifestFile> files;
};

class UpdateStore {
  public:
    static constexpr const char* kFolder = "tessel-update";
    // How many bad versions the record remembers.
    static constexpr std::size_t kMaxBad = 32;

    explicit UpdateStore(const std::string& persistentDir);

    fs::path live() const { return live_; }
    fs::path root() const { return root_; }
    fs::path staging() const { return root_ / "staging"; }
    fs::path stagingFiles() const { return staging() / "files"; }
    fs::path versionDir(int version) const;
    fs::path rejected() const { return root_ / "rejected"; }
    fs::path liveScript() const { return live_ / UpdateManifest::kScriptPath; }
    fs::path liveConfig() const { return live_ / UpdateManifest::kConfigPath; }

    // A missing or unreadable record reads as the empty one.
    UpdateState LoadState() const;
    void SaveState(const UpdateState& state) const;

    // The list of a complete version folder; nullopt when the folder is incomplete.
    std::optional<VersionFiles> ReadVersion(int version) const;
    // Writes files.json last: from then on the folder counts as complete.
    void CommitVersion(const VersionFiles& files) const;
    // Whether every file of the folder has its recorded size and SHA-256.
    bool VerifyVersion(const VersionFiles& files) const;

    // Puts the files of `version` (0: none, so the packaged copies are read) into
    // gameres/, removes the live files it does not have, and records it live. Safe to
    // repeat after a cut.
    void Install(UpdateState& state, int version) const;
    // Moves the live script, configuration and recorded files into rejected/ and records
    // nothing live.
    void SetAsideLive(UpdateState& state) const;
    // Makes staging/ hold this manifest and its signature; the files of another one go.
    void Stage(std::span<const std::uint8_t> manifest,
               std::span<const std::uint8_t> signature) const;
    // Removes rejected/, every version folder but the live and target ones, and staging/
    // unless it holds a newer update.
    void RemoveLeftovers(const UpdateState& state) const;

  private:
    fs::path live_;
    fs::path root_;
};

// Durable file steps shared by the layer. Each throws UpdateError on failure.
// Publishes `source` at `target` through a hard link (a copy where links fail), by a
// rename, so a reader sees the old or the new file whole.
void PlaceFile(const fs::path& source, const fs::path& target);
// Writes the bytes whole and durably (AtomicFile), creating the directory.
void WriteWhole(const fs::path& target, std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> ReadWhole(const fs::path& path);

}  // namespace Tessel::update
