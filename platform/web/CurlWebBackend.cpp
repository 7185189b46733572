#include "platform/web/CurlWebBackend.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/WebRequest.h"

namespace engine {
namespace {

constexpr int kPollMilliseconds = 100;
// An announced body up to this size is allocated at once; larger ones grow as they come.
constexpr curl_off_t kMaxReserve = curl_off_t{256} << 20;
// Every response head together (redirects included) may take this many bytes.
constexpr std::size_t kMaxHeaderBytes = std::size_t{256} << 10;

std::string TrimLineEnd(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// One transfer: the request, its easy handle and what has arrived so far.
struct Transfer {
    std::shared_ptr<WebRequest> request;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_slist* connectTo = nullptr;
    WebResponse response;
    // The status line of the last response (a redirect starts a new one).
    std::string statusLine;
    char errorText[CURL_ERROR_SIZE] = {};
    std::size_t headerBytes = 0;
    // Why a callback ended the transfer, when one did.
    std::string failure;
    // Why the request was not started, when it was not.
    std::string refusal;

    ~Transfer() {
        curl_slist_free_all(headerList);
        curl_slist_free_all(connectTo);
        if (easy)
            curl_easy_cleanup(easy);
    }
};

std::string BodyLimitText(std::size_t limit) {
    return "the response body is larger than the limit of " + std::to_string(limit) + " bytes";
}

// The callbacks below run inside libcurl: nothing may be thrown through it. A failure
// is kept on the transfer and the callback returns a count that ends the transfer.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::vector<std::uint8_t>& body = transfer->response.data;
    const std::size_t limit = transfer->request->maxBodySize();
    if (length > limit - std::min(limit, body.size())) {
        transfer->failure = BodyLimitText(limit);
        return 0;
    }
    try {
        if (body.empty()) {
            curl_off_t announced = -1;
            curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
            if (announced > 0 && announced <= kMaxReserve)
                body.reserve(std::min(static_cast<std::size_t>(announced), limit));
        }
        body.insert(body.end(), data, data + length);
    } catch (const std::exception& error) {
        transfer->failure = std::string("the response body cannot be stored: ") + error.what();
        return 0;
    }
    transfer->request->ReportReceived(body.size());
    return length;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer->headerBytes += length;
    if (transfer->headerBytes > kMaxHeaderBytes) {
        transfer->failure =
            "the response headers are larger than " + std::to_string(kMaxHeaderBytes) + " bytes";
        return 0;
    }
    try {
        const std::string line = TrimLineEnd(std::string(data, length));
        if (line.rfind("HTTP/", 0) == 0) {
            transfer->statusLine = line;
            transfer->response.headers.clear();
            return length;
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t start = colon + 1;
            while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
                ++start;
            transfer->response.headers[line.substr(0, colon)] = line.substr(start);
        }
    } catch (const std::exception& error) {
        transfer->failure = std::string("the response headers cannot be stored: ") + error.what();
        return 0;
    }
    return length;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t,
               curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->request->released())
        return 1;  // aborts the transfer
    if (downloadTotal > 0) {
        const double share = static_cast<double>(downloaded) / static_cast<double>(downloadTotal);
        transfer->request->ReportProgress(static_cast<float>(std::clamp(share, 0.0, 1.0)));
    }
    return 0;
}

bool HasLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

bool IsExpectHeader(const std::string& name) {
    std::string lower;
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower == "expect";
}

// The host of a URL as libcurl reads it; "" when it has none.
std::string UrlHost(const std::string& url) {
    std::string host;
    if (CURLU* parsed = curl_url()) {
        char* part = nullptr;
        if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK)
            host = part;
        curl_free(part);
        curl_url_cleanup(parsed);
    }
    return host;
}

// Connections to the URL's host (any port) go to "IPv4[:port]" instead; the host name
// stays the TLS peer name.
bool AddConnectAddress(Transfer& transfer, const std::string& address) {
    const std::string host = UrlHost(transfer.request->url());
    const bool plain = address.find_first_not_of("0123456789.:") == std::string::npos &&
                       std::count(address.begin(), address.end(), ':') <= 1;
    if (host.empty() || !plain)
        return false;
    const std::size_t colon = address.find(':');
    const std::string entry =
        host + "::" + address.substr(0, colon) + ":" +
        (colon == std::string::npos ? std::string() : address.substr(colon + 1));
    transfer.connectTo = curl_slist_append(transfer.connectTo, entry.c_str());
    curl_easy_setopt(transfer.easy, CURLOPT_CONNECT_TO, transfer.connectTo);
    return true;
}

std::unique_ptr<Transfer> MakeTransfer(std::shared_ptr<WebRequest> request,
                                       const CurlWebBackend::Options& options) {
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    const WebRequest& web = *transfer->request;
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    if (!easy)
        return transfer;
    bool expectGiven = false;
    for (const auto& [name, value] : web.requestHeaders()) {
        // A line break would end the header and start another of the text's choosing.
        if (HasLineBreak(name) || HasLineBreak(value)) {
            transfer->refusal = "a request header holds a line break: " + name;
            return transfer;
        }
        // "Name;" is how libcurl sends a header with an empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
        expectGiven = expectGiven || IsExpectHeader(name);
    }
    // libcurl would add "Expect: 100-continue" to large bodies: only the caller's
    // headers are sent.
    if (!expectGiven)
        transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");
    curl_easy_setopt(easy, CURLOPT_URL, web.url().c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, CurlWebBackend::kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caCertificates.empty()) {
        curl_blob blob{const_cast<char*>(options.caCertificates.data()),
                       options.caCertificates.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
    }
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(std::min<std::size_t>(
                         web.maxBodySize(), std::numeric_limits<curl_off_t>::max())));
    if (!web.connectAddress().empty() && !AddConnectAddress(*transfer, web.connectAddress())) {
        transfer->refusal = "cannot connect " + web.url() + " to " + web.connectAddress();
        return transfer;
    }
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    if (web.method() == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(web.body().size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, web.body().data());
    } else if (web.method() != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, web.method().c_str());
    }
    return transfer;
}

void Finish(Transfer& transfer, CURLcode result) {
    WebRequest& request = *transfer.request;
    if (!transfer.failure.empty()) {
        request.Fail(transfer.failure);
        return;
    }
    if (result == CURLE_FILESIZE_EXCEEDED) {
        request.Fail(BodyLimitText(request.maxBodySize()));
        return;
    }
    if (result != CURLE_OK) {
        const std::string detail =
            transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(result);
        request.Fail(detail);
        return;
    }
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.response.responseCode);
    if (transfer.response.responseCode >= 400) {
        transfer.response.error = transfer.statusLine.empty()
                                      ? "HTTP " + std::to_string(transfer.response.responseCode)
                                      : transfer.statusLine;
    }
    request.Complete(std::move(transfer.response));
}

}  // namespace

// The worker thread and the state it shares with the backend. New requests wait in
// `incoming` until the thread adds them to the multi handle.
class CurlWebBackend::Worker {
  public:
    explicit Worker(Options options) : options_(std::move(options)), multi_(curl_multi_init()) {}
    ~Worker() { curl_multi_cleanup(multi_); }

    void Add(std::shared_ptr<WebRequest> request) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                request->Fail("the web backend has stopped: " + request->url());
                return;
            }
            incoming_.push_back(std::move(request));
            if (!thread_.joinable())
                thread_ = std::thread([this] { Run(); });
        }
        curl_multi_wakeup(multi_);
    }

    void Stop() {
        std::thread thread;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            thread = std::move(thread_);
        }
        curl_multi_wakeup(multi_);
        if (thread.joinable())
            thread.join();
        std::lock_guard lock(mutex_);
        for (const auto& request : incoming_)
            request->Fail("the web backend has stopped: " + request->url());
        incoming_.clear();
    }

  private:
    void Run() {
        std::vector<std::unique_ptr<Transfer>> transfers;
        for (;;) {
            if (!TakeIncoming(transfers))
                break;
            int running = 0;
            curl_multi_perform(multi_, &running);
            CollectFinished(transfers);
            DropReleased(transfers);
            curl_multi_poll(multi_, nullptr, 0, kPollMilliseconds, nullptr);
        }
        for (auto& transfer : transfers) {
            curl_multi_remove_handle(multi_, transfer->easy);
            transfer->request->Fail("the web backend has stopped: " + transfer->request->url());
        }
    }

    // Moves new requests into the multi handle; false once the backend stops.
    bool TakeIncoming(std::vector<std::unique_ptr<Transfer>>& transfers) {
        std::vector<std::shared_ptr<WebRequest>> taken;
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return false;
            taken.swap(incoming_);
        }
        for (auto& request : taken) {
            auto transfer = MakeTransfer(std::move(request), options_);
            if (!transfer->easy || !transfer->refusal.empty()) {
                transfer->request->Fail(transfer->refusal.empty()
                                            ? "cannot start a transfer: " + transfer->request->url()
                                            : transfer->refusal);
                continue;
            }
            curl_multi_add_handle(multi_, transfer->easy);
            transfers.push_back(std::move(transfer));
        }
        return true;
    }

    void CollectFinished(std::vector<std::unique_ptr<Transfer>>& transfers) {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            Transfer* done = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &done);
            const CURLcode result = message->data.result;
            curl_multi_remove_handle(multi_, message->easy_handle);
            Finish(*done, result);
            std::erase_if(transfers,
                          [done](const auto& transfer) { return transfer.get() == done; });
        }
    }

    // A released request wants nothing more: its transfer ends at once.
    void DropReleased(std::vector<std::unique_ptr<Transfer>>& transfers) {
        std::erase_if(transfers, [this](const auto& transfer) {
            if (!transfer->request->released())
                return false;
            curl_multi_remove_handle(multi_, transfer->easy);
            transfer->request->Fail("aborted: " + transfer->request->url());
            return true;
        });
    }

    const Options options_;
    CURLM* multi_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<WebRequest>> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

CurlWebBackend::CurlWebBackend() : CurlWebBackend(Options{}) {}

CurlWebBackend::CurlWebBackend(Options options) {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)initialised;
    worker_ = std::make_shared<Worker>(std::move(options));
}

CurlWebBackend::~CurlWebBackend() {
    worker_->Stop();
}

void CurlWebBackend::Start(const std::shared_ptr<WebRequest>& request) {
    worker_->Add(request);
}

}  // namespace engine
