#pragma once
// Reads files of the packaged data directory through the engine's web requests: a
// blocking read with a time limit (start-up reads) and a routine-based read that
// reports through a callback.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/SingletonComponent.h"
#include "platform/engine/Callback.h"
#include "platform/web/WebRequest.h"

namespace Tessel {

class WWWFileLoad : public SingletonComponent<WWWFileLoad> {
  public:
    static constexpr const char* kTypeName = "Tessel.WWWFileLoad";
    // Load tests the request this many times, sleeping kPollInterval after each miss.
    static constexpr int kMaxTests = 601;
    static constexpr std::chrono::milliseconds kPollInterval{5};

    using Request = std::shared_ptr<engine::WebRequest>;
    using LoadCallback = engine::Callback<void(const Request& request)>;
    using SleepFunction = std::function<void(std::chrono::milliseconds)>;

    // Blocks until the GET request for pPath has finished, successfully or not, and
    // returns it; nullptr (after logging the time-out) when it has not finished in time.
    // The request then keeps running. Main thread.
    Request Load(const std::string& pPath);
    // Starts a routine that sends the GET request, waits across frames until it has
    // finished and then calls pCallBack (when present) with it. No time limit.
    void AsyncLoad(const std::string& pPath, LoadCallback pCallBack);

    // How Load sleeps between tests (the thread's sleep unless replaced).
    void SetSleepFunction(SleepFunction sleep) { sleep_ = std::move(sleep); }

    std::string_view TypeName() const override { return kTypeName; }

  private:
    SleepFunction sleep_;
};

}  // namespace Tessel
