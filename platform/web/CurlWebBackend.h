#pragma once
// Serves http:// and https:// addresses with libcurl. One worker thread drives every
// transfer through the multi interface; the thread starts with the first request.
// Redirects are followed (at most kMaxRedirects), TLS peers are verified against the
// system's certificate store (or the backend's own certificates), and a status of 400 or
// more fails the request with the status line as its error text. A released request is
// aborted. A body beyond the request's limit, response heads beyond 256 KiB in all, or
// a body that cannot be stored fail the request; nothing is thrown through libcurl.

#include <memory>
#include <string>

#include "platform/web/WebBackend.h"

namespace engine {

class CurlWebBackend final : public WebBackend {
  public:
    static constexpr long kMaxRedirects = 5;

    struct Options {
        // PEM certificates that TLS peers are verified against instead of the system
        // store; empty: the system store.
        std::string caCertificates;
    };

    CurlWebBackend();
    explicit CurlWebBackend(Options options);
    // Aborts the transfers in flight (they fail) and ends the worker thread.
    ~CurlWebBackend() override;
    CurlWebBackend(const CurlWebBackend&) = delete;
    CurlWebBackend& operator=(const CurlWebBackend&) = delete;

    void Start(const std::shared_ptr<WebRequest>& request) override;

  private:
    class Worker;
    std::shared_ptr<Worker> worker_;
};

}  // namespace engine
