#include "net/http/SimpleWWW.h"

#include <cctype>
#include <chrono>
#include <sstream>

#include "core/TesselDebug.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Routine.h"

namespace Tessel {
namespace {

constexpr const char* kTimeoutText = "请求超时";

bool SameNameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsWithHtml(const std::vector<std::uint8_t>& body) {
    static constexpr std::string_view kHtml = "<html>";
    return body.size() >= kHtml.size() &&
           std::equal(kHtml.begin(), kHtml.end(), body.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The routine's web request: a replaced or abandoned one is released, which aborts it.
class HeldWebRequest {
  public:
    HeldWebRequest() = default;
    HeldWebRequest(const HeldWebRequest&) = delete;
    HeldWebRequest& operator=(const HeldWebRequest&) = delete;
    ~HeldWebRequest() { Reset(); }

    void Replace(std::shared_ptr<engine::WebRequest> request) {
        Reset();
        request_ = std::move(request);
    }
    void Reset() {
        if (request_)
            request_->Release();
        request_.reset();
    }
    engine::WebRequest* operator->() const { return request_.get(); }

  private:
    std::shared_ptr<engine::WebRequest> request_;
};

}  // namespace

TESSEL_REGISTER_COMPONENT(SimpleWWW, SimpleWWW::kTypeName);

SimpleWWW::SimpleWWW() : clock_(&SimpleWWW::WallClockTicks) {}

// A download's routine frees its slot and window on the way out: it must end while the
// table and the map still exist.
SimpleWWW::~SimpleWWW() {
    StopAllRoutines();
}

std::int64_t SimpleWWW::WallClockTicks() {
    using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, kTicksPerSecond>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void SimpleWWW::Receive(RequestPtr request, BytesCallback bytesDlegate,
                        ProgressCallback progressDlegate, ErrorCallback errorDlegate,
                        bool uncompress, ConnectionType connetType) {
    StartRoutine(DownloadRoutine(std::move(request), std::move(bytesDlegate),
                                 std::move(progressDlegate), std::move(errorDlegate), uncompress,
                                 connetType));
}

void SimpleWWW::Send(RequestPtr request, std::vector<std::uint8_t> data, Action action,
                     ErrorCallback errorDlegate) {
    StartRoutine(UploadRoutine(std::move(request), std::move(data), std::move(action),
                               std::move(errorDlegate)));
}

int SimpleWWW::AddRequstList(RequestPtr request) {
    for (int i = 0; i < kRequestSlots; ++i) {
        if (!requestList_[i]) {
            requestList_[i] = std::move(request);
            return i;
        }
    }
    return -1;
}

void SimpleWWW::ClearRequstList(int index) {
    if (index >= 0 && index < kRequestSlots)
        requestList_[index].reset();
}

void SimpleWWW::AddRequestTimeout(const RequestPtr& request) {
    _RequestTimeoutMaps[request] = clock_();
}

void SimpleWWW::RemoveRequestTimeout(const RequestPtr& request) {
    _RequestTimeoutMaps.erase(request);
}

// A change of progress (or bytes that arrived) restarts the window, but the elapsed time of this
// check is still measured from the old start.
bool SimpleWWW::CheckRequestTimeout(const RequestPtr& request, float progress, bool bytesArrived) {
    const auto found = _RequestTimeoutMaps.find(request);
    if (found == _RequestTimeoutMaps.end())
        return false;
    const std::int64_t start = found->second;
    const std::int64_t now = clock_();
    if (progress != request->progress || bytesArrived) {
        found->second = now;
        request->progress = progress;
    }
    const double elapsed = static_cast<double>(now - start) / kTicksPerSecond;
    if (elapsed > kCheckTimeSeconds) {
        std::ostringstream line;
        line << "passTime=" << elapsed << " checkTime=" << kCheckTimeSeconds;
        TesselDebug::Log(line.str());
        return true;
    }
    return false;
}

void SimpleWWW::OnApplicationQuit() {
    for (const RequestPtr& request : requestList_)
        if (request)
            request->isAppQuit = true;
}

// Short connections send a copy of the caller's headers with "Connection: close"; a
// "Connection" header of the caller's own (any case) gives way to it, so exactly one is
// sent.
std::shared_ptr<engine::WebRequest> SimpleWWW::SendGet(Request& request,
                                                       ConnectionType type) const {
    auto web = engine::WebRequest::Get(request.url);
    web->SetMaxBodySize(request.maxBodySize);
    if (!request.connectAddress.empty())
        web->SetConnectAddress(request.connectAddress);
    const std::optional<Request::HeaderMap>& headers = request.Headers();
    if (headers) {
        for (const auto& [name, value] : *headers) {
            if (type == ConnectionType::Short_Connect && SameNameNoCase(name, "Connection"))
                continue;
            web->SetRequestHeader(name, value);
        }
    }
    if (type == ConnectionType::Short_Connect)
        web->SetRequestHeader("Connection", "close");
    web->Send();
    return web;
}

// Step 9 of a download, however its routine ends: after its outcome, when a callback
// raises, when the component is destroyed.
class SimpleWWW::DownloadEnd {
  public:
    DownloadEnd(SimpleWWW& www, RequestPtr request)
        : www_(www), request_(std::move(request)), slot_(www.AddRequstList(request_)) {}
    DownloadEnd(const DownloadEnd&) = delete;
    DownloadEnd& operator=(const DownloadEnd&) = delete;
    ~DownloadEnd() {
        www_.RemoveRequestTimeout(request_);
        www_.ClearRequstList(slot_);
    }

  private:
    SimpleWWW& www_;
    RequestPtr request_;
    int slot_;
};

engine::Routine SimpleWWW::DownloadRoutine(RequestPtr request, BytesCallback onBytes,
                                           ProgressCallback onProgress, ErrorCallback onError,
                                           bool uncompress, ConnectionType type) {
    if (!request)
        co_return;
    const DownloadEnd end(*this, request);
    HeldWebRequest web;
    for (int attempt = 1; attempt <= MAXIMUMREDIRECTS; ++attempt) {
        request->progress = 0.f;
        AddRequestTimeout(request);
        web.Replace(SendGet(*request, type));
        bool timedOut = false;
        std::uint64_t received = 0;
        while (!web->isDone()) {
            // Bytes that arrive are progress too: a body of unknown size reports none.
            const std::uint64_t receivedNow = web->bytesReceived();
            const bool arrived = receivedNow != received;
            received = receivedNow;
            request->bytesSeen = received;
            if (CheckRequestTimeout(request, web->progress(), arrived)) {
                timedOut = true;
                break;
            }
            if (onProgress)
                onProgress(web->progress());
            co_await engine::WaitForEndOfFrame{};
        }
        if (!timedOut && !web->error()) {
            if (StartsWithHtml(web->data())) {
                if (onError)
                    onError(web->text());
                break;
            }
            request->SetBytes(std::make_shared<std::vector<std::uint8_t>>(web->TakeData()));
            web.Reset();
            if (uncompress) {
                std::optional<std::string> refused;
                try {
                    request->Uncompress();
                } catch (const std::exception& error) {
                    refused = error.what();
                }
                while (!refused && !request->isDone())
                    co_await engine::WaitForEndOfFrame{};
                if (!refused && request->exception()) {
                    TesselDebug::LogError("Uncompress failed url=" + request->url +
                                          " error=" + *request->exception());
                    if (request->expandsTooFar())
                        refused = request->exception();
                }
                // A body that may not be decompressed is a failure, never a success.
                if (refused) {
                    if (onError)
                        onError(*refused);
                    break;
                }
            }
            if (onProgress)
                onProgress(1.f);
            if (onBytes)
                onBytes(request->bytes());
            break;
        }
        if (attempt < MAXIMUMREDIRECTS) {
            TesselDebug::Log(std::string(timedOut ? "TimeOut Try again" : "Try again") +
                             " Link url : " + request->url +
                             " , time : " + std::to_string(attempt));
            co_await engine::WaitForSeconds{1.f};
            continue;
        }
        if (onError)
            onError(timedOut ? std::string(kTimeoutText) : *web->error());
    }
}

// The fixed headers go out in this order. A failed upload empties its slot as well, so
// failures cannot fill the table.
engine::Routine SimpleWWW::UploadRoutine(RequestPtr request, std::vector<std::uint8_t> data,
                                         Action action, ErrorCallback onError) {
    if (!request)
        co_return;
    const int slot = AddRequstList(request);
    const std::size_t length = data.size();
    HeldWebRequest web;
    web.Replace(engine::WebRequest::Post(request->url, std::move(data)));
    web->SetRequestHeader("Content-Type", "application/octet-stream");
    web->SetRequestHeader("Content-Length", std::to_string(length));
    web->SetRequestHeader("Connection", "close");
    web->Send();
    while (!web->isDone())
        co_await engine::NextFrame{};
    ClearRequstList(slot);
    if (web->error()) {
        if (onError)
            onError(*web->error());
    } else if (action) {
        action();
    }
}

}  // namespace Tessel
