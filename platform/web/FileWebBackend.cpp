#include "platform/web/FileWebBackend.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/web/WebRequest.h"

namespace engine {
namespace {

constexpr std::size_t kReadThreads = 2;
constexpr std::string_view kFilePrefix = "file://";
constexpr std::string_view kLocalHost = "localhost/";

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string PercentDecode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) {
            return false;
        }
    }
    return true;
}

void ReadFile(const std::shared_ptr<WebRequest>& request) {
    const std::string path = FileWebBackend::PathOf(request->url());
    // A decoded NUL would silently cut the path short and name another file.
    if (path.find('\0') != std::string::npos) {
        request->Fail("Cannot read file: the address holds a NUL byte: " + request->url());
        return;
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        request->Fail("Cannot read file " + path + ": no such file");
        return;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        request->Fail("Cannot read file " + path + ": it cannot be opened");
        return;
    }
    WebResponse response;
    response.data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (file.bad()) {
        request->Fail("Cannot read file " + path);
        return;
    }
    request->Complete(std::move(response));
}

}  // namespace

FileWebBackend::FileWebBackend() : pool_(std::make_shared<WorkerPool>(kReadThreads)) {}

std::string FileWebBackend::PathOf(std::string_view url) {
    if (!StartsWithNoCase(url, kFilePrefix)) {
        return std::string(url);
    }
    std::string_view rest = url.substr(kFilePrefix.size());
    if (StartsWithNoCase(rest, kLocalHost)) {
        rest.remove_prefix(kLocalHost.size() - 1);
    }
    return PercentDecode(rest);
}

void FileWebBackend::Start(const std::shared_ptr<WebRequest>& request) {
    if (request->method() != "GET") {
        request->Fail(request->method() + " is not supported for files: " + request->url());
        return;
    }
    pool_->Post([request] { ReadFile(request); });
}

}  // namespace engine
