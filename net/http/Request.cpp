#include "net/http/Request.h"

#include <stdexcept>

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

void Request::Uncompress() {
    if (sent_)
        throw std::logic_error("Request has already completed.");
    sent_ = true;
    _isDone.store(false, std::memory_order_relaxed);
    HttpWorkers::Post([self = shared_from_this()] {
        try {
            const Bytes& body = self->_bytes;
            std::optional<std::vector<uint8_t>> expanded =
                body ? ZipLibUtils::Uncompress(*body) : std::nullopt;
            if (expanded)
                self->_bytes = std::make_shared<std::vector<uint8_t>>(std::move(*expanded));
            else
                self->exception = "there is no body to decompress";
        } catch (const std::exception& error) {
            self->exception = error.what();
        }
        self->_isDone.store(true, std::memory_order_release);
    });
}

void Request::Receive(bool) {}
void Request::ReceiveFragments(engine::Callback<void(std::vector<std::uint8_t>, bool)>,
                               std::int64_t) {}
void Request::Send(const std::vector<std::uint8_t>&) {}

}  // namespace Tessel
