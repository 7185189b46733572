#pragma once
// Whole-file replacement that a crash cannot tear: the bytes go to a temporary file
// beside the target, which is synced and renamed over it. Temporary names are short (a
// hash of the target's name, the writer's process id and a counter), so any target
// name the file system takes works, and unique across threads and processes. A writer
// killed mid-write leaves its temporary behind; the next write of that target removes
// the temporaries of writers that are no longer running.

#include <cstdint>
#include <span>
#include <string>
#include <system_error>

namespace engine {

class AtomicFile {
  public:
    AtomicFile() = delete;

    // Which part of a replacement failed.
    enum class Step { Write, Replace };
    struct Error : std::system_error {
        Error(int code, Step failed, const std::string& path)
            : std::system_error(code, std::generic_category(), path), step(failed) {}
        Step step;
    };

    // Replaces the file at `path` (its directory must exist) with `data`. Throws Error on
    // failure, leaving the target as it was and no temporary of this call behind.
    static void Replace(const std::string& path, std::span<const std::uint8_t> data);

    // A fresh temporary name for a write of `path`, in the same directory.
    static std::string TemporaryPathFor(const std::string& path);
    // Removes the temporaries of `path` left by writers that have ended.
    static void RemoveStaleTemporaries(const std::string& path);

    // fsync through the sync hook: every durable write of the framework goes through here.
    // Returns fsync's result.
    static int Sync(int fd);
    // Syncs the directory holding `path` so a finished rename survives a crash; a
    // directory that cannot be synced is not an error.
    static void SyncDirectoryOf(const std::string& path);
    // Called before each Sync (tests slow the syncs down to widen crash windows); nullptr
    // removes it. Set it before any writer runs.
    using SyncHook = void (*)();
    static void SetSyncHook(SyncHook hook);
};

}  // namespace engine
