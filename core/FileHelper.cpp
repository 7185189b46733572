#include "core/FileHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "bytes/TextEncoding.h"
#include "bytes/ZipLibUtils.h"
#include "core/TesselDebug.h"

namespace Tessel {
namespace {

[[noreturn]] void ThrowErrno(std::string_view what, const std::string& path) {
    throw std::system_error(errno, std::generic_category(), std::string(what) + " '" + path + "'");
}

// Closes a descriptor on scope exit unless released.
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
    // Closes now, reporting the error that a deferred write may only show here.
    bool Close() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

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

void WriteFully(int fd, const uint8_t* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        ssize_t count = ::write(fd, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            ThrowErrno("Could not write file", path);
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

// A name beside the target that no other writer in this or another process picks.
std::string TemporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Makes a finished rename survive a crash; a directory that cannot be synced still holds
// the complete new file, so failure here is not an error of the write.
void SyncDirectoryOf(const std::string& path) {
    std::filesystem::path directory = std::filesystem::path(path).parent_path();
    FileDescriptor dir(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// Writes the bytes to a temporary file beside the target, syncs it and renames it over
// the target. On failure the temporary file is removed and the target is untouched.
void ReplaceFileAtomically(const std::string& path, const uint8_t* data, std::size_t size) {
    const std::string temporary = TemporaryNameFor(path);
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0)
        ThrowErrno("Could not write file", path);
    try {
        WriteFully(file.get(), data, size, path);
        if (::fsync(file.get()) != 0)
            ThrowErrno("Could not write file", path);
        if (!file.Close())
            ThrowErrno("Could not write file", path);
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            ThrowErrno("Could not replace file", path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    SyncDirectoryOf(path);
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
