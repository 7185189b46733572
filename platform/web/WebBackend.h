#pragma once
// Transports of web requests, chosen by the address's scheme. Local paths and file://
// addresses are built in; other schemes (http, https) are served by whatever backend is
// registered for them.

#include <memory>
#include <string>
#include <string_view>

namespace engine {

class WebRequest;

class WebBackend {
  public:
    virtual ~WebBackend() = default;
    // Starts the transfer; the backend completes the request later, from any thread.
    virtual void Start(const std::shared_ptr<WebRequest>& request) = 0;
    // Whether the request, once started, keeps a settling frame waiting while in flight (a
    // journal that answers it in a later frame on replay does not).
    virtual bool Settles(const WebRequest&) const { return true; }
};

class WebBackends {
  public:
    // The scheme in lower case ("file" for a path without one).
    static std::string SchemeOf(std::string_view url);
    // Replaces the backend of a scheme; nullptr removes it. Safe from any thread.
    static void Register(const std::string& scheme, std::shared_ptr<WebBackend> backend);
    // The backend of url's scheme; one that fails every request when none is registered.
    static std::shared_ptr<WebBackend> For(std::string_view url);
};

}  // namespace engine
