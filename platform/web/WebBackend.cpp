#include "platform/web/WebBackend.h"

#include <cctype>
#include <map>
#include <mutex>

#include "platform/web/CurlWebBackend.h"
#include "platform/web/FileWebBackend.h"
#include "platform/web/WebRequest.h"

namespace engine {
namespace {

class MissingBackend final : public WebBackend {
  public:
    void Start(const std::shared_ptr<WebRequest>& request) override {
        request->Fail("no web backend serves the scheme \"" +
                      WebBackends::SchemeOf(request->url()) + "\": " + request->url());
    }
};

struct Registry {
    std::mutex mutex;
    std::shared_ptr<WebBackend> curl = std::make_shared<CurlWebBackend>();
    std::map<std::string, std::shared_ptr<WebBackend>> backends{
        {"file", std::make_shared<FileWebBackend>()}, {"http", curl}, {"https", curl}};
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

bool IsSchemeChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::string WebBackends::SchemeOf(std::string_view url) {
    const std::size_t end = url.find("://");
    // One letter before ":" would be a drive letter, not a scheme.
    if (end == std::string_view::npos || end < 2 ||
        !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return "file";
    }
    std::string scheme;
    for (char c : url.substr(0, end)) {
        if (!IsSchemeChar(c)) {
            return "file";
        }
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

void WebBackends::Register(const std::string& scheme, std::shared_ptr<WebBackend> backend) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (backend) {
        registry.backends[scheme] = std::move(backend);
    } else {
        registry.backends.erase(scheme);
    }
}

std::shared_ptr<WebBackend> WebBackends::For(std::string_view url) {
    static const auto missing = std::make_shared<MissingBackend>();
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    const auto found = registry.backends.find(SchemeOf(url));
    return found == registry.backends.end() ? missing : found->second;
}

}  // namespace engine
