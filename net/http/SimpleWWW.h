#pragma once
// The transfer component: downloads (GET) as routines across frames with an inactivity
// timeout of 15 s per attempt, up to three attempts one second of game time apart,
// rejection of HTML pages and optional gunzip off the main thread; uploads (POST) of
// raw bytes with fixed headers in one attempt. A transfer lives in its routine, so
// destroying the component stops every transfer in flight without a callback (the web
// request in flight is released, which aborts it).
//
// The inactivity window runs on the wall clock, read through a replaceable clock.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/http/Request.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Component.h"
#include "platform/web/WebRequest.h"

namespace Tessel {

class SimpleWWW : public engine::Component {
  public:
    static constexpr const char* kTypeName = "Tessel.SimpleWWW";
    static constexpr int kRequestSlots = 20;
    static constexpr double kCheckTimeSeconds = 15.0;
    static constexpr std::int64_t kTicksPerSecond = 10'000'000;  // ticks of 100 ns

    enum class ConnectionType { Continued_Connect = 0, Short_Connect = 1 };

    using RequestPtr = std::shared_ptr<Request>;
    using BytesCallback = engine::Callback<void(Request::Bytes)>;
    using ProgressCallback = engine::Callback<void(float)>;
    // Told the error's message.
    using ErrorCallback = engine::Callback<void(std::string)>;
    using Action = engine::Callback<void()>;
    // The wall clock in ticks of 100 ns.
    using Clock = std::function<std::int64_t()>;

    SimpleWWW();
    ~SimpleWWW() override;

    // Number of download attempts.
    int MAXIMUMREDIRECTS = 3;

    // Starts the download routine and returns at once; any callback may be empty.
    void Receive(RequestPtr request, BytesCallback bytesDlegate, ProgressCallback progressDlegate,
                 ErrorCallback errorDlegate, bool uncompress, ConnectionType connetType);
    // Starts the upload routine and returns at once.
    void Send(RequestPtr request, std::vector<std::uint8_t> data, Action action,
              ErrorCallback errorDlegate);

    // Kept in a list the framework never runs.
    void OnQuit(Action fn) { onQuit.push_back(std::move(fn)); }
    // The first free slot's index, or -1 when all are taken (the request runs untracked).
    int AddRequstList(RequestPtr request);
    // Empties the slot; -1 is ignored.
    void ClearRequstList(int index);
    const std::array<RequestPtr, kRequestSlots>& requestList() const { return requestList_; }

    void AddRequestTimeout(const RequestPtr& request);
    void RemoveRequestTimeout(const RequestPtr& request);
    // Whether the request has seen no progress for more than 15 s (see the .cpp).
    bool CheckRequestTimeout(const RequestPtr& request, float progress, bool bytesArrived = false);

    void SetClock(Clock clock) { clock_ = std::move(clock); }
    static std::int64_t WallClockTicks();

    std::string_view TypeName() const override { return kTypeName; }

  protected:
    void OnApplicationQuit() override;

  private:
    class DownloadEnd;

    engine::Routine DownloadRoutine(RequestPtr request, BytesCallback onBytes,
                                    ProgressCallback onProgress, ErrorCallback onError,
                                    bool uncompress, ConnectionType type);
    engine::Routine UploadRoutine(RequestPtr request, std::vector<std::uint8_t> data, Action action,
                                  ErrorCallback onError);
    std::shared_ptr<engine::WebRequest> SendGet(Request& request, ConnectionType type) const;

    std::map<RequestPtr, std::int64_t> _RequestTimeoutMaps;
    std::vector<Action> onQuit;
    std::array<RequestPtr, kRequestSlots> requestList_;
    Clock clock_;
};

}  // namespace Tessel
