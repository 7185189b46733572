#include "net/http/Request.h"

#include <stdexcept>

#include "bytes/ByteErrors.h"
#include "bytes/ZipLibUtils.h"
#include "net/http/HttpWorkers.h"

namespace Tessel {

Request::Request(std::string method, std::string url, HeaderTable headers)
    : httpMethod(std::move(method)), url(std::move(url)), headers(std::move(headers)) {}

const std::optional<Request::HeaderMap>& Request::Headers() {
    if (!headerDicBuilt_) {
        headerDicBuilt_ = true;
        if (headers)
            _headerDic = *headers;
    }
    return _headerDic;
}

Request::Bytes Request::bytes() const {
    if (!isDone())
        return nullptr;
    std::lock_guard lock(resultMutex_);
    return _bytes;
}

void Request::SetBytes(Bytes bytes) {
    std::lock_guard lock(resultMutex_);
    _bytes = std::move(bytes);
}

std::optional<std::string> Request::exception() const {
    std::lock_guard lock(resultMutex_);
    return exception_;
}

void Request::SetException(std::optional<std::string> error) {
    std::lock_guard lock(resultMutex_);
    exception_ = std::move(error);
}

void Request::Publish(Bytes bytes, std::optional<std::string> error, bool tooFar) {
    {
        std::lock_guard lock(resultMutex_);
        if (bytes)
            _bytes = std::move(bytes);
        if (error)
            exception_ = std::move(error);
    }
    expandsTooFar_.store(tooFar, std::memory_order_release);
    doneStamp_.store(engine::Settle::Stamp(), std::memory_order_relaxed);
    _isDone.store(true, std::memory_order_release);
}

void Request::Uncompress() {
    if (sent_)
        throw std::logic_error("Request has already completed.");
    sent_ = true;
    _isDone.store(false, std::memory_order_relaxed);
    Bytes input;
    {
        std::lock_guard lock(resultMutex_);
        input = _bytes;
    }
    HttpWorkers::Post([self = shared_from_this(), input = std::move(input), limit = maxBodySize] {
        try {
            std::optional<std::vector<uint8_t>> expanded =
                input ? ZipLibUtils::Uncompress(input->data(), input->size(), limit) : std::nullopt;
            if (expanded)
                self->Publish(std::make_shared<std::vector<uint8_t>>(std::move(*expanded)),
                              std::nullopt, false);
            else
                self->Publish(nullptr, "there is no body to decompress", false);
        } catch (const GzipSizeError&) {
            self->Publish(nullptr,
                          "the decompressed body is larger than the limit of " +
                              std::to_string(limit) + " bytes",
                          true);
        } catch (const std::exception& error) {
            self->Publish(nullptr, error.what(), false);
        }
    });
}

void Request::Receive(bool) {}
void Request::ReceiveFragments(engine::Callback<void(std::vector<std::uint8_t>, bool)>,
                               std::int64_t) {}
void Request::Send(const std::vector<std::uint8_t>&) {}

}  // namespace Tessel
