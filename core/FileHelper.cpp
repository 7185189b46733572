#include "core/FileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <span>
#include <string_view>
#include <system_error>

#include "bytes/TextEncoding.h"
#include "bytes/ZipLibUtils.h"
#include "core/TesselDebug.h"
#include "platform/engine/AtomicFile.h"

namespace Tessel {
namespace {

[[noreturn]] void ThrowErrno(std::string_view what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), std::string(what) + " '" + path + "'");
}

// Closes a descriptor on scope exit.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        ThrowErrno("Could not open file", path);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        ThrowErrno("Could not read file", path);
    if (S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        ThrowErrno("Could not read file", path);
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)));
    uint8_t chunk[65536];
    for (;;) {
        ssize_t count = ::read(file.get(), chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ThrowErrno("Could not read file", path);
        if (count == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

// Replaces the target through the engine's crash-safe write; failures carry this
// helper's messages.
void ReplaceFileAtomically(const std::string& path, const uint8_t* data, std::size_t size) {
    try {
        engine::AtomicFile::Replace(path, std::span<const uint8_t>(data, size));
    } catch (const engine::AtomicFile::Error& error) {
        errno = error.code().value();
        ThrowErrno(error.step == engine::AtomicFile::Step::Write ? "Could not write file"
                                                                 : "Could not replace file",
                   path);
    }
}

void WriteContent(const std::string& path, const uint8_t* data, std::size_t size, bool compress) {
    FileHelper::CreateFileDirectory(path);
    if (!compress) {
        ReplaceFileAtomically(path, data, size);
        return;
    }
    std::optional<std::vector<uint8_t>> compressed = ZipLibUtils::Compress(data, size);
    if (!compressed)
        throw std::invalid_argument("Could not write file '" + path + "': nothing to compress");
    ReplaceFileAtomically(path, compressed->data(), compressed->size());
}

}  // namespace

std::optional<std::vector<uint8_t>> FileHelper::ReadAllBytes(const std::string& pPath,
                                                             bool pIsUnCompress) {
    try {
        std::vector<uint8_t> bytes = ReadFile(pPath);
        if (!pIsUnCompress)
            return bytes;
        return ZipLibUtils::Uncompress(bytes);
    } catch (const std::exception& error) {
        TesselDebug::LogError(error.what());
        return std::nullopt;
    }
}

std::optional<std::string> FileHelper::ReadAllText(const std::string& pPath, bool pIsUnCompress) {
    auto fail = [&](std::string_view message) -> std::optional<std::string> {
        TesselDebug::LogError("ReadAllText " + pPath + " failed for :" + std::string(message));
        return std::nullopt;
    };
    if (pIsUnCompress) {
        std::optional<std::vector<uint8_t>> bytes = ReadAllBytes(pPath, true);
        if (!bytes)
            return fail("nothing was read");
        return DecodeUtf8Replacing(bytes->data(), bytes->size());
    }
    try {
        std::vector<uint8_t> bytes = ReadFile(pPath);
        return DecodeTextWithByteOrderMark(bytes.data(), bytes.size());
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}

void FileHelper::WriteAllBytes(const std::string& pPath, const std::vector<uint8_t>& pBytes,
                               bool pIsCompress) {
    WriteContent(pPath, pBytes.data(), pBytes.size(), pIsCompress);
}

void FileHelper::WriteAllText(const std::string& pPath, const std::string& pText,
                              bool pIsCompress) {
    WriteContent(pPath, reinterpret_cast<const uint8_t*>(pText.data()), pText.size(), pIsCompress);
}

void FileHelper::CreateFileDirectory(const std::string& pPath) {
    std::filesystem::path directory = std::filesystem::path(pPath).parent_path();
    if (!directory.empty())
        std::filesystem::create_directories(directory);
}

void FileHelper::CreateDirectory(const std::string& pPath) {
    if (!pPath.empty())
        std::filesystem::create_directories(pPath);
}

void FileHelper::ExcludeFromBackupUrl(const std::string&) {}

}  // namespace Tessel
