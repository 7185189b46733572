#include "platform/engine/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>

namespace engine {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSuffix = ".tmp";

// "." + 16 hex digits of the FNV-1a hash of the target's file name + ".": the prefix
// of every temporary of that target.
std::string PrefixFor(const fs::path& target) {
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : target.filename().string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(".") + digits + ".";
}

// True when no process with this id runs (one of another user still counts as running).
bool WriterEnded(pid_t pid) {
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

[[noreturn]] void Fail(AtomicFile::Step step, const std::string& path) {
    throw AtomicFile::Error(errno, step, path);
}

void WriteFully(int fd, std::span<const std::uint8_t> data, const std::string& path) {
    const std::uint8_t* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t count = ::write(fd, next, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            Fail(AtomicFile::Step::Write, path);
        next += count;
        left -= static_cast<std::size_t>(count);
    }
}

std::atomic<AtomicFile::SyncHook> syncHook{nullptr};

}  // namespace

int AtomicFile::Sync(int fd) {
    if (const SyncHook hook = syncHook.load(std::memory_order_acquire))
        hook();
    return ::fsync(fd);
}

void AtomicFile::SetSyncHook(SyncHook hook) {
    syncHook.store(hook, std::memory_order_release);
}

// A directory that cannot be synced still holds the complete new file, so failure here
// is not an error of the write.
void AtomicFile::SyncDirectoryOf(const std::string& path) {
    const fs::path directory = fs::path(path).parent_path();
    const int fd =
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        Sync(fd);
        ::close(fd);
    }
}

std::string AtomicFile::TemporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const fs::path target(path);
    const std::string name =
        PrefixFor(target) + std::to_string(::getpid()) + "." + std::to_string(counter++) + kSuffix;
    return (target.parent_path() / name).string();
}

void AtomicFile::RemoveStaleTemporaries(const std::string& path) {
    const fs::path target(path);
    const std::string prefix = PrefixFor(target);
    std::error_code error;
    fs::directory_iterator entries(target.parent_path().empty() ? "." : target.parent_path(),
                                   error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(kSuffix))
            continue;
        pid_t pid = 0;
        const char* first = name.data() + prefix.size();
        const auto parsed = std::from_chars(first, name.data() + name.size(), pid);
        if (parsed.ec != std::errc() || *parsed.ptr != '.' || !WriterEnded(pid))
            continue;
        std::error_code ignored;
        fs::remove(entries->path(), ignored);
    }
}

void AtomicFile::Replace(const std::string& path, std::span<const std::uint8_t> data) {
    RemoveStaleTemporaries(path);
    const std::string temporary = TemporaryPathFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        Fail(Step::Write, path);
    try {
        WriteFully(fd, data, path);
        if (Sync(fd) != 0)
            Fail(Step::Write, path);
    } catch (const Error&) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // close may report a deferred write error; rename publishes the complete file.
    const bool closed = ::close(fd) == 0;
    if (!closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(temporary.c_str());
        throw Error(code, closed ? Step::Replace : Step::Write, path);
    }
    SyncDirectoryOf(path);
}

}  // namespace engine
