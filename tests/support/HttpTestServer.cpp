#include "tests/support/HttpTestServer.h"

#include <chrono>
#include <stdexcept>

// The HTTP library is a shared library built without ThreadSanitizer: the locks it takes
// inside itself are invisible to a ThreadSanitizer build, which then reports races between
// its own worker threads. Reports from within it are set aside; our code is still checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\nrace:libcpp-httplib.so\n";
}

namespace Tessel::testing {
namespace {
constexpr std::size_t kHandlerThreads = 48;
}

std::string SeenRequest::Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

HttpTestServer::HttpTestServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kHandlerThreads); };
    // Idle keep-alive connections end soon, so stopping the server does not wait long.
    server_.set_keep_alive_timeout(1);
    // Small answers go out at once instead of waiting for the peer's delayed ACK.
    server_.set_tcp_nodelay(true);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        seen_.push_back({request.method, request.path, request.headers});
        return httplib::Server::HandlerResponse::Unhandled;
    });
}

HttpTestServer::~HttpTestServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_.stop();
    if (thread_.joinable())
        thread_.join();
}

void HttpTestServer::Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("the test HTTP server cannot bind a port");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string HttpTestServer::Authority() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::string HttpTestServer::Url(const std::string& path) const {
    return "http://" + Authority() + path;
}

std::vector<SeenRequest> HttpTestServer::Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

std::vector<SeenRequest> HttpTestServer::Seen(const std::string& path) const {
    std::vector<SeenRequest> matching;
    for (const SeenRequest& request : Seen())
        if (request.path == path)
            matching.push_back(request);
    return matching;
}

template <class Pred>
bool HttpTestServer::WaitFor(Pred pred) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || pred(); });
    return !stopping_;
}

void HttpTestServer::Stall(const std::string& path) {
    server_.Get(path, [this](const httplib::Request&, httplib::Response& response) {
        WaitFor([] { return false; });
        response.status = 503;
    });
}

void HttpTestServer::Drip(const std::string& path, std::size_t chunks, std::size_t chunkSize) {
    server_.Get(
        path, [this, chunks, chunkSize](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                chunks * chunkSize, "application/octet-stream",
                [this, chunkSize](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                    const std::size_t chunk = offset / chunkSize;
                    if (!WaitFor([&] { return allowedChunks_ > chunk; }))
                        return false;
                    const std::string data(chunkSize, 'x');
                    return sink.write(data.data(), data.size());
                });
        });
}

void HttpTestServer::AllowChunk() {
    {
        std::lock_guard lock(mutex_);
        ++allowedChunks_;
    }
    changed_.notify_all();
}

}  // namespace Tessel::testing
