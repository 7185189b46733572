#include "update/UpdateDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/engine/AtomicFile.h"
#include "update/UpdateCrypto.h"

namespace Tessel::update {
namespace {

constexpr long kConnectTimeoutSeconds = 15;
// A transfer slower than 1 byte/s for this long is given up.
constexpr long kStallSeconds = 30;

using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

Easy NewEasy(const std::string& url, const std::atomic<bool>* cancel) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Easy easy(initialised ? curl_easy_init() : nullptr, curl_easy_cleanup);
    if (!easy)
        throw UpdateError("the HTTP client cannot start");
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(
        easy.get(), CURLOPT_XFERINFOFUNCTION,
        +[](void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
            const auto* stop = static_cast<const std::atomic<bool>*>(flag);
            return stop && stop->load(std::memory_order_relaxed) ? 1 : 0;
        });
    curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    return easy;
}

long StatusOf(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// One file's transfer into an open .part descriptor.
struct FileSink {
    int fd = -1;
    CURL* easy = nullptr;
    std::uint64_t offset = 0;    // bytes already in the file when the request went out
    std::uint64_t expected = 0;  // the manifest's size
    std::uint64_t written = 0;   // bytes of this response written
    bool started = false;
    std::optional<std::string> error;
    TransferProgress* progress = nullptr;

    // The first body bytes decide: 206 appends at the offset, 200 starts over.
    bool Start() {
        started = true;
        const long status = StatusOf(easy);
        if (status == 200 && offset > 0) {
            progress->bytes.fetch_sub(offset);
            offset = 0;
            if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
                return Fail(std::string("cannot restart the file: ") + std::strerror(errno));
        } else if (status != 200 && status != 206) {
            return Fail("HTTP status " + std::to_string(status));
        }
        return true;
    }
    bool Fail(std::string text) {
        error = std::move(text);
        return false;
    }
    std::size_t Write(const char* data, std::size_t size) {
        if (!started && !Start())
            return 0;
        if (offset + written + size > expected) {
            Fail("the server sent more bytes than the manifest lists");
            return 0;
        }
        for (std::size_t done = 0; done < size;) {
            const ssize_t count = ::write(fd, data + done, size - done);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0) {
                Fail(errno == ENOSPC ? std::string("the disk is full")
                                     : std::string("cannot write: ") + std::strerror(errno));
                return 0;
            }
            done += static_cast<std::size_t>(count);
        }
        written += size;
        progress->bytes.fetch_add(size);
        return size;
    }
};

// Range answers must start where the file ends; anything else starts over on 200 only.
std::size_t HeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<FileSink*>(user);
    const std::string line(data, size * count);
    constexpr std::string_view kName = "content-range:";
    if (line.size() > kName.size() && strncasecmp(line.c_str(), kName.data(), kName.size()) == 0) {
        const std::string expect = "bytes " + std::to_string(sink->offset) + "-";
        if (line.find(expect) == std::string::npos) {
            sink->Fail("the server answered another range");
            return 0;
        }
    }
    return size * count;
}

void FetchOne(const ManifestFile& file, const std::string& url, const std::filesystem::path& final,
              TransferProgress& progress) {
    const std::filesystem::path part = final.string() + ".part";
    std::error_code error;
    std::filesystem::create_directories(final.parent_path(), error);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw UpdateError("cannot write " + part.string() + ": " + std::strerror(errno));
    std::uint64_t have = static_cast<std::uint64_t>(::lseek(fd, 0, SEEK_END));
    if (have > file.size) {
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0)
            have = file.size + 1;  // reported below as a failure to write
        else
            have = 0;
    }
    progress.bytes.fetch_add(have);
    FileSink sink{fd, nullptr, have, file.size, 0, false, std::nullopt, &progress};
    if (have < file.size) {
        Easy easy = NewEasy(url, &progress.cancel);
        sink.easy = easy.get();
        const std::string range = std::to_string(have) + "-";
        if (have > 0)
            curl_easy_setopt(easy.get(), CURLOPT_RANGE, range.c_str());
        curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, HeaderLine);
        curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &sink);
        curl_easy_setopt(
            easy.get(), CURLOPT_WRITEFUNCTION,
            +[](char* data, std::size_t size, std::size_t count, void* user) {
                return static_cast<FileSink*>(user)->Write(data, size * count);
            });
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &sink);
        const CURLcode code = curl_easy_perform(easy.get());
        if (!sink.error && code != CURLE_OK)
            sink.error = progress.cancel ? "the download was cancelled" : curl_easy_strerror(code);
        if (!sink.error && StatusOf(easy.get()) >= 400)
            sink.error = "HTTP status " + std::to_string(StatusOf(easy.get()));
    }
    const bool synced = engine::AtomicFile::Sync(fd) == 0;
    ::close(fd);
    if (sink.error)
        throw UpdateError(file.path + ": " + *sink.error);
    if (!synced)
        throw UpdateError(file.path + ": cannot sync: " + std::strerror(errno));
    const std::uint64_t size = std::filesystem::file_size(part, error);
    if (error || size != file.size)
        throw UpdateError(file.path + ": the body ended at " + std::to_string(size) + " of " +
                          std::to_string(file.size) + " bytes");
    if (Sha256OfFile(part.string()) != file.sha256) {
        std::filesystem::remove(part, error);
        throw UpdateError(file.path + ": the SHA-256 does not match the manifest");
    }
    std::filesystem::rename(part, final, error);
    if (error)
        throw UpdateError(file.path + ": " + error.message());
    engine::AtomicFile::SyncDirectoryOf(final.string());
}

}  // namespace

std::vector<std::uint8_t> FetchBytes(const std::string& url, std::size_t limit,
                                     const std::atomic<bool>* cancel) {
    struct Body {
        std::vector<std::uint8_t> bytes;
        std::size_t limit;
    } body{{}, limit};
    Easy easy = NewEasy(url, cancel);
    curl_easy_setopt(
        easy.get(), CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* user) {
            auto* into = static_cast<Body*>(user);
            if (into->bytes.size() + size * count > into->limit)
                return std::size_t{0};
            into->bytes.insert(into->bytes.end(), data, data + size * count);
            return size * count;
        });
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    const CURLcode code = curl_easy_perform(easy.get());
    if (code == CURLE_WRITE_ERROR)
        throw UpdateError(url + ": the answer is larger than " + std::to_string(limit) + " bytes");
    if (code != CURLE_OK)
        throw UpdateError(url + ": " + curl_easy_strerror(code));
    if (StatusOf(easy.get()) != 200)
        throw UpdateError(url + ": HTTP status " + std::to_string(StatusOf(easy.get())));
    return std::move(body.bytes);
}

std::string SiblingUrl(const std::string& manifestUrl, const std::string& path) {
    const std::size_t query = manifestUrl.find_first_of("?#");
    const std::string base = manifestUrl.substr(0, query);
    const std::size_t slash = base.rfind('/');
    return (slash == std::string::npos ? std::string() : base.substr(0, slash + 1)) + path;
}

std::uint64_t FreeBytes(const std::filesystem::path& dir) {
    struct statvfs info {};
    if (::statvfs(dir.c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

void CheckFreeSpace(const UpdateManifest& manifest, const std::filesystem::path& dir,
                    std::uint64_t extra) {
    std::uint64_t missing = 0;
    for (const ManifestFile& file : manifest.files) {
        std::error_code error;
        std::uint64_t present = std::filesystem::file_size(dir / file.path, error);
        if (error || present != file.size)
            present = std::filesystem::file_size(dir.string() + "/" + file.path + ".part", error);
        missing += file.size - std::min(file.size, error ? 0 : present);
    }
    std::filesystem::path existing = dir;
    while (!existing.empty() && !std::filesystem::exists(existing))
        existing = existing.parent_path();
    const std::uint64_t needed = missing + extra;
    const std::uint64_t free = FreeBytes(existing.empty() ? "." : existing);
    if (free < needed)
        throw UpdateError("not enough free space: " + std::to_string(needed) + " bytes needed, " +
                          std::to_string(free) + " available");
}

void FetchFiles(const UpdateManifest& manifest, const std::string& manifestUrl,
                const std::filesystem::path& dir, TransferProgress& progress) {
    for (const ManifestFile& file : manifest.files) {
        if (progress.cancel)
            throw UpdateError("the download was cancelled");
        const std::filesystem::path final = dir / file.path;
        std::error_code error;
        if (std::filesystem::file_size(final, error) == file.size && !error &&
            Sha256OfFile(final.string()) == file.sha256) {
            progress.bytes.fetch_add(file.size);
            continue;
        }
        FetchOne(file, SiblingUrl(manifestUrl, file.path), final, progress);
    }
}

}  // namespace Tessel::update
