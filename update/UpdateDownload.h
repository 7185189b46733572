#pragma once
// The transfers of the update layer, on the calling (background) thread: small bounded
// GETs into memory for the manifest, and resumable GETs of update files into a folder.
// A file lands as "<path>.part", resumed with an HTTP Range request from what is already
// there; once complete it must have the manifest's size and SHA-256, and only then is it
// renamed to "<path>". A server that ignores the range starts the file over.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/UpdateManifest.h"

namespace Tessel::update {

// What a running transfer shares with the main thread.
struct TransferProgress {
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> cancel{false};
};

// The body of a GET of at most `limit` bytes; throws UpdateError.
std::vector<std::uint8_t> FetchBytes(const std::string& url, std::size_t limit,
                                     const std::atomic<bool>* cancel = nullptr);

// The URL of a manifest path: the manifest's URL with its last segment replaced.
std::string SiblingUrl(const std::string& manifestUrl, const std::string& path);

// Bytes free for this process on the file system holding `dir` (0 when unknown).
std::uint64_t FreeBytes(const std::filesystem::path& dir);

// Throws UpdateError unless the file system holding `dir` has room for what of the
// manifest is not there yet (complete files and .part files count as there) plus `extra`.
void CheckFreeSpace(const UpdateManifest& manifest, const std::filesystem::path& dir,
                    std::uint64_t extra);

// Brings every file of the manifest into `dir`, verified; files already complete are
// kept. Adds each byte received or found to progress.bytes. Throws UpdateError (a full
// disk, a short or oversized body, a digest mismatch, a cancel, an HTTP error).
void FetchFiles(const UpdateManifest& manifest, const std::string& manifestUrl,
                const std::filesystem::path& dir, TransferProgress& progress);

}  // namespace Tessel::update
