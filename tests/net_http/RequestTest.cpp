// The request record's decompression on the worker pool.

#include "net/http/Request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "bytes/ZipLibUtils.h"
#include "net/http/HttpWorkers.h"

namespace Tessel::testing {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return bytes;
}

std::shared_ptr<Request> RequestWith(const Bytes& body) {
    auto request = std::make_shared<Request>("GET", "http://x/", nullptr);
    request->SetBytes(std::make_shared<Bytes>(body));
    return request;
}

void WaitDone(const Request& request) {
    while (!request.isDone())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(RequestUncompress, WorksOnTheBodyItWasGivenWhileScriptsTouchTheMembers) {
    const Bytes plain = Pattern(4 << 20);
    auto request = RequestWith(*ZipLibUtils::Compress(plain));
    // The pool's threads wait until the body has been replaced behind the task's back.
    std::promise<void> replaced;
    std::shared_future<void> go = replaced.get_future().share();
    for (int i = 0; i < HttpWorkers::kThreads; ++i)
        HttpWorkers::Post([go] { go.wait(); });
    request->Uncompress();
    request->SetBytes(std::make_shared<Bytes>(Bytes{'n', 'o', 't', ' ', 'g', 'z'}));
    replaced.set_value();
    // Scripts may read the members while the pool works.
    while (!request->isDone())
        (void)request->exception();
    ASSERT_NE(request->bytes(), nullptr);
    EXPECT_EQ(*request->bytes(), plain);
    EXPECT_FALSE(request->exception().has_value());
}

TEST(RequestUncompress, ABodyThatExpandsBeyondTheLimitStaysAsItIsAndSaysSo) {
    const Bytes plain(1 << 20, 0);
    const Bytes packed = *ZipLibUtils::Compress(plain);
    struct Case {
        std::size_t limit;
        bool tooFar;
    } cases[] = {{plain.size(), false}, {plain.size() - 1, true}, {4096, true}};
    for (const Case& c : cases) {
        auto request = RequestWith(packed);
        request->maxBodySize = c.limit;
        request->Uncompress();
        WaitDone(*request);
        EXPECT_EQ(request->expandsTooFar(), c.tooFar) << c.limit;
        EXPECT_EQ(*request->bytes(), c.tooFar ? packed : plain) << c.limit;
        EXPECT_EQ(request->exception(),
                  c.tooFar ? std::optional<std::string>("the decompressed body is larger than the "
                                                        "limit of " +
                                                        std::to_string(c.limit) + " bytes")
                           : std::nullopt);
    }
}

TEST(RequestUncompress, NewRequestsTakeTheScriptSettableDefaultLimit) {
    const std::size_t saved = Request::MAX_BODY_SIZE;
    EXPECT_EQ(saved, engine::WebRequest::kDefaultMaxBodySize);
    Request::MAX_BODY_SIZE = 77;
    EXPECT_EQ(Request("GET", "http://x/", nullptr).maxBodySize, 77u);
    Request::MAX_BODY_SIZE = saved;
}

}  // namespace
}  // namespace Tessel::testing
