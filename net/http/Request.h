#pragma once
// The record of one HTTP transfer: address, the caller's headers, state and result. The
// body may be gunzipped once, on the shared worker pool; isDone is false meanwhile.
//
// Threads: main thread, except the decompression task. It works on its own copy of the
// body and publishes its result (the body, then the exception) under a lock, then isDone
// (release; isDone reads with acquire), so the main thread may read or replace the body
// and the exception meanwhile.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bytes/ByteArray.h"
#include "platform/engine/Callback.h"
#include "platform/engine/Settle.h"
#include "platform/web/WebRequest.h"

namespace Tessel {

class Request : public std::enable_shared_from_this<Request> {
  public:
    using HeaderMap = std::map<std::string, std::string>;
    // The caller's header table; shared, so that additions (the controller's "Host")
    // reach the caller's own table. May be null.
    using HeaderTable = std::shared_ptr<HeaderMap>;
    using Bytes = ByteArray::Bytes;

    static inline std::string HTTP_GET_METHOD = "GET";
    static inline std::string HTTP_POST_METHOD = "POST";
    // The body limit new requests start with; scripts may change it.
    static inline std::size_t MAX_BODY_SIZE = engine::WebRequest::kDefaultMaxBodySize;

    Request(std::string method, std::string url, HeaderTable headers);

    std::string httpMethod;
    std::string url;
    HeaderTable headers;
    // Last progress seen by the inactivity check (0 to 1), and the body bytes it has seen
    // arrive in the current attempt.
    float progress = 0.f;
    std::uint64_t bytesSeen = 0;
    bool isAppQuit = false;
    // The largest body accepted, as it arrives and once decompressed.
    std::size_t maxBodySize = MAX_BODY_SIZE;
    // Where to connect instead of resolving the URL's host ("IPv4[:port]"), keeping the
    // host name for TLS; empty: the URL's host is resolved.
    std::string connectAddress;

    const std::string& requestURL() const { return url; }
    // A copy of `headers` made on first use and kept (later changes to the table are not
    // seen); absent when there is no table.
    const std::optional<HeaderMap>& Headers();
    // Under settling, a decompression that ended while a frame ran is done from the next.
    bool isDone() const {
        return _isDone.load(std::memory_order_acquire) &&
               engine::Settle::Visible(doneStamp_.load(std::memory_order_relaxed));
    }
    bool sent() const { return sent_; }
    // The body while isDone, null otherwise.
    Bytes bytes() const;
    void SetBytes(Bytes bytes);
    // The error of a failed decompression.
    std::optional<std::string> exception() const;
    void SetException(std::optional<std::string> error);
    // Whether the decompression stopped because the body expands beyond maxBodySize.
    bool expandsTooFar() const { return expandsTooFar_.load(std::memory_order_acquire); }

    // Gunzips the body on the worker pool; a body that does not decompress stays as it
    // is and the error goes to `exception`. Throws std::logic_error "Request has already
    // completed." on a second call.
    void Uncompress();

    // Members scripts may call that have no effect.
    void Receive(bool UnCompress);
    void ReceiveFragments(engine::Callback<void(std::vector<std::uint8_t>, bool)> fragment,
                          std::int64_t lenLimit);
    void Send(const std::vector<std::uint8_t>& data);

  private:
    std::optional<HeaderMap> _headerDic;
    bool headerDicBuilt_ = false;
    bool sent_ = false;
    void Publish(Bytes bytes, std::optional<std::string> error, bool tooFar);

    std::atomic<bool> _isDone{true};
    std::atomic<bool> expandsTooFar_{false};
    std::atomic<std::uint64_t> doneStamp_{0};  // written before _isDone
    // Guards the body and the exception, which the decompression task publishes.
    mutable std::mutex resultMutex_;
    Bytes _bytes;
    std::optional<std::string> exception_;
};

}  // namespace Tessel
