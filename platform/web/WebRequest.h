#pragma once
// The engine's web request: GET or POST with headers, sent through the backend that
// serves its address's scheme (local paths and file:// built in). It is an
// AsyncOperation, so a routine can wait for it with WaitUntilDone.
//
// Threads: the main thread creates, sends, polls and reads a request; a backend
// completes it from any thread. The response accessors read nothing until isDone().

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/AsyncOperation.h"
#include "platform/engine/Settle.h"
#include "platform/web/RequestHeaders.h"

namespace engine {

// What a backend hands back when the transfer ends.
struct WebResponse {
    long responseCode = 0;
    std::map<std::string, std::string> headers;
    std::vector<std::uint8_t> data;
    // Absent on success.
    std::optional<std::string> error;
};

class WebRequest final : public AsyncOperation, public std::enable_shared_from_this<WebRequest> {
    struct Passkey {};

  public:
    // The body limit of a request that sets none.
    static constexpr std::size_t kDefaultMaxBodySize = std::size_t{64} << 20;

    static std::shared_ptr<WebRequest> Get(std::string url);
    static std::shared_ptr<WebRequest> Post(std::string url, std::vector<std::uint8_t> body);
    static std::shared_ptr<WebRequest> Post(std::string url, const std::string& body);

    WebRequest(Passkey, std::string method, std::string url, std::vector<std::uint8_t> body);

    // Before Send; headers go out in the order they were first set.
    void SetRequestHeader(std::string name, std::string value);
    // Before Send: the largest response body a network backend accepts; a larger one (as
    // announced or as it arrives) fails the request with an error naming the limit.
    void SetMaxBodySize(std::size_t bytes);
    // Before Send: connect to this "IPv4[:port]" instead of resolving the address's host.
    // The host name still goes into TLS (name check and server name indication) and into
    // the Host header; without a port, the address's own port is used.
    void SetConnectAddress(std::string address);
    // Hands the request to its backend; a second call throws std::logic_error.
    void Send();

    // Under settling, a network response that arrived while a frame ran is done from the
    // next frame (local files, which callers may wait for in a loop, are done at once).
    bool isDone() const override {
        return (state_.load(std::memory_order_acquire) & kDone) != 0 && Settle::Visible(doneStamp_);
    }
    // 0 to 1; 1 once done.
    float progress() const override;

    // The response, empty until done. error() is absent on success.
    const std::optional<std::string>& error() const;
    long responseCode() const;
    const std::map<std::string, std::string>& responseHeaders() const;
    const std::vector<std::uint8_t>& data() const;
    std::string text() const;
    // Moves the body out once done (nothing before); data() is empty afterwards.
    std::vector<std::uint8_t> TakeData() {
        return isDone() ? std::move(response_.data) : std::vector<std::uint8_t>{};
    }
    // Drops the response data; a request still running discards its response when it ends.
    void Release();
    // Any thread: whether Release was called (a backend then may abort the transfer).
    bool released() const { return (state_.load(std::memory_order_acquire) & kReleased) != 0; }

    const std::string& method() const { return method_; }
    const std::string& url() const { return url_; }
    const RequestHeaders& requestHeaders() const { return requestHeaders_; }
    const std::vector<std::uint8_t>& body() const { return body_; }
    std::size_t maxBodySize() const { return maxBodySize_; }
    const std::string& connectAddress() const { return connectAddress_; }
    // Any thread: body bytes received so far; it grows while a transfer makes progress,
    // also when the total size is not known.
    std::uint64_t bytesReceived() const { return received_.load(std::memory_order_relaxed); }

    // Backend side, any thread.
    void ReportProgress(float progress);
    void ReportReceived(std::uint64_t bytes) { received_.store(bytes, std::memory_order_relaxed); }
    // Ends the transfer; only the first call counts.
    void Complete(WebResponse response);
    void Fail(std::string error);

  private:
    const WebResponse& response() const;

    std::string method_;
    std::string url_;
    std::vector<std::uint8_t> body_;
    RequestHeaders requestHeaders_;
    std::size_t maxBodySize_ = kDefaultMaxBodySize;
    std::string connectAddress_;
    bool sent_ = false;
    std::thread::id sender_;  // a completion on this thread is done at once
    bool network_ = false;    // http or https
    bool counted_ = false;    // among the web requests a settling frame waits for
    // Written before done is published.
    std::uint64_t doneStamp_ = 0;

    // One atomic word orders release against completion: whichever of the two changes it
    // last sees the other's bit, so a release made before done is never missed.
    static constexpr unsigned kCompleting = 1;  // a backend has begun to complete
    static constexpr unsigned kDone = 2;        // response_ is published
    static constexpr unsigned kReleased = 4;    // Release was called
    WebResponse response_;
    std::atomic<unsigned> state_{0};
    std::atomic<float> progress_{0.f};
    std::atomic<std::uint64_t> received_{0};
};

}  // namespace engine
