#include "platform/web/WebRequest.h"

#include <stdexcept>

#include "platform/web/WebBackend.h"

namespace engine {
namespace {

// Requests sent and not yet completed, over every backend (HTTP-DNS lookups included).
// Never destroyed: a backend's worker may still end a transfer while the process exits.
SettleCounter& InFlight() {
    static const auto* counter =
        new std::shared_ptr<SettleCounter>(Settle::Counter("web requests"));
    return **counter;
}

}  // namespace

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_shared<WebRequest>(Passkey{}, "GET", std::move(url),
                                        std::vector<std::uint8_t>{});
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<std::uint8_t> body) {
    return std::make_shared<WebRequest>(Passkey{}, "POST", std::move(url), std::move(body));
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const std::string& body) {
    return Post(std::move(url), std::vector<std::uint8_t>(body.begin(), body.end()));
}

WebRequest::WebRequest(Passkey, std::string method, std::string url, std::vector<std::uint8_t> body)
    : method_(std::move(method)), url_(std::move(url)), body_(std::move(body)) {}

void WebRequest::SetRequestHeader(std::string name, std::string value) {
    if (sent_) {
        throw std::logic_error("request headers cannot change after Send: " + url_);
    }
    requestHeaders_.Set(std::move(name), std::move(value));
}

void WebRequest::SetMaxBodySize(std::size_t bytes) {
    if (sent_) {
        throw std::logic_error("the body limit cannot change after Send: " + url_);
    }
    maxBodySize_ = bytes;
}

void WebRequest::SetConnectAddress(std::string address) {
    if (sent_) {
        throw std::logic_error("the connect address cannot change after Send: " + url_);
    }
    connectAddress_ = std::move(address);
}

void WebRequest::Send() {
    if (sent_) {
        throw std::logic_error("a web request is sent only once: " + url_);
    }
    sent_ = true;
    sender_ = std::this_thread::get_id();
    const std::string scheme = WebBackends::SchemeOf(url_);
    network_ = scheme == "http" || scheme == "https";
    const std::shared_ptr<WebBackend> backend = WebBackends::For(url_);
    counted_ = backend->Settles(*this);
    if (counted_)
        InFlight().Begin();
    backend->Start(shared_from_this());
}

float WebRequest::progress() const {
    return isDone() ? 1.f : progress_.load(std::memory_order_relaxed);
}

const WebResponse& WebRequest::response() const {
    static const WebResponse kNone;
    return isDone() ? response_ : kNone;
}

const std::optional<std::string>& WebRequest::error() const {
    return response().error;
}
long WebRequest::responseCode() const {
    return response().responseCode;
}
const std::map<std::string, std::string>& WebRequest::responseHeaders() const {
    return response().headers;
}
const std::vector<std::uint8_t>& WebRequest::data() const {
    return response().data;
}

std::string WebRequest::text() const {
    const auto& bytes = data();
    return std::string(bytes.begin(), bytes.end());
}

void WebRequest::Release() {
    // Once done the response is the main thread's; before that the completer drops it.
    if (state_.fetch_or(kReleased, std::memory_order_acq_rel) & kDone) {
        response_.data = {};
        response_.headers = {};
    }
}

void WebRequest::ReportProgress(float progress) {
    progress_.store(progress, std::memory_order_relaxed);
}

void WebRequest::Complete(WebResponse response) {
    if (state_.fetch_or(kCompleting, std::memory_order_acq_rel) & kCompleting) {
        return;
    }
    response_ = std::move(response);
    doneStamp_ = network_ && std::this_thread::get_id() != sender_ ? Settle::Stamp() : 0;
    // Read before done is published: from then on the owner may free this request.
    const bool wasCounted = counted_;
    // Publishes done only from a state that already shows any release; a release that
    // slips in first fails the exchange, and the data is dropped on the next round.
    unsigned state = state_.load(std::memory_order_acquire);
    do {
        if (state & kReleased) {
            response_.data = {};
            response_.headers = {};
        }
    } while (!state_.compare_exchange_weak(state, state | kDone, std::memory_order_acq_rel,
                                           std::memory_order_acquire));
    if (wasCounted)
        InFlight().End();
}

void WebRequest::Fail(std::string error) {
    WebResponse response;
    response.error = std::move(error);
    Complete(std::move(response));
}

}  // namespace engine
