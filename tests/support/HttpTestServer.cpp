#include "tests/support/HttpTestServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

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
constexpr std::size_t kEndlessChunk = 64 * 1024;

std::string ServerNameOf(const httplib::Request& request) {
    const char* name =
        request.ssl ? SSL_get_servername(request.ssl, TLSEXT_NAMETYPE_host_name) : nullptr;
    return name ? name : "";
}
}  // namespace

std::string SeenRequest::Header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

std::string SeenRequest::Param(const std::string& name) const {
    const auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

HttpTestServer::HttpTestServer() : HttpTestServer(std::make_unique<httplib::Server>()) {}

HttpTestServer::HttpTestServer(std::unique_ptr<httplib::Server> server)
    : owned_(std::move(server)), server_(*owned_) {
    Configure();
}

void HttpTestServer::Configure() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(kHandlerThreads); };
    // The library listens with a small backlog; the socket seen here is the listener,
    // whose backlog Start raises once it listens.
    server_.set_socket_options([this](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (listener_ < 0)
            listener_ = socket;
    });
    // Idle keep-alive connections end soon, so stopping the server does not wait long.
    server_.set_keep_alive_timeout(1);
    // Small answers go out at once instead of waiting for the peer's delayed ACK.
    server_.set_tcp_nodelay(true);
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(mutex_);
        seen_.push_back(
            {request.method, request.path, request.headers, request.params, ServerNameOf(request)});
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
    if (listener_ < 0 || ::listen(listener_, kListenBacklog) != 0)
        throw std::runtime_error("the test HTTP server cannot raise its listen backlog");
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

int HttpTestServer::ListenBacklog() const {
    // For a listening socket the kernel reports its backlog in this field.
    tcp_info info{};
    socklen_t length = sizeof info;
    if (listener_ < 0 || ::getsockopt(listener_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return static_cast<int>(info.tcpi_sacked);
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

void HttpTestServer::DripChunked(const std::string& path, std::size_t chunks,
                                 std::size_t chunkSize) {
    server_.Get(path,
                [this, chunks, chunkSize](const httplib::Request&, httplib::Response& response) {
                    response.set_chunked_content_provider(
                        "application/octet-stream",
                        [this, chunks, chunkSize](std::size_t offset, httplib::DataSink& sink) {
                            const std::size_t chunk = offset / chunkSize;
                            if (chunk == chunks) {
                                sink.done();
                                return true;
                            }
                            if (!WaitFor([&] { return allowedChunks_ > chunk; }))
                                return false;
                            const std::string data(chunkSize, 'x');
                            return sink.write(data.data(), data.size());
                        });
                });
}

void HttpTestServer::Endless(const std::string& path, std::size_t announced) {
    server_.Get(path, [this, announced](const httplib::Request&, httplib::Response& response) {
        auto write = [this](httplib::DataSink& sink) {
            const std::string data(kEndlessChunk, 'x');
            {
                std::lock_guard lock(mutex_);
                if (stopping_)
                    return false;
            }
            return sink.write(data.data(), data.size());
        };
        if (announced == 0)
            response.set_chunked_content_provider(
                "application/octet-stream",
                [write](std::size_t, httplib::DataSink& sink) { return write(sink); });
        else
            response.set_content_provider(
                announced, "application/octet-stream",
                [write](std::size_t, std::size_t, httplib::DataSink& sink) { return write(sink); });
    });
}

void HttpTestServer::AllowChunk() {
    {
        std::lock_guard lock(mutex_);
        ++allowedChunks_;
    }
    changed_.notify_all();
}

struct HttpsTestServer::Credentials {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{EVP_RSA_gen(2048), EVP_PKEY_free};
    std::unique_ptr<X509, decltype(&X509_free)> cert{X509_new(), X509_free};

    explicit Credentials(const std::string& hostName) {
        X509* x509 = cert.get();
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), -60);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
        X509_NAME* name = X509_get_subject_name(x509);
        // The name goes into the alternative name only: a common name holds 64 bytes.
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("tessel test server"), -1,
                                   -1, 0);
        X509_set_issuer_name(x509, name);
        X509_set_pubkey(x509, key.get());
        X509V3_CTX context;
        X509V3_set_ctx_nodb(&context);
        X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
        const std::string altName = "DNS:" + hostName;
        X509_EXTENSION* extension =
            X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, altName.c_str());
        if (!extension)
            throw std::runtime_error("the test certificate cannot name " + hostName);
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
        X509_sign(x509, key.get(), EVP_sha256());
    }

    std::string Pem() const {
        std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(bio.get(), cert.get());
        char* data = nullptr;
        const long length = BIO_get_mem_data(bio.get(), &data);
        return std::string(data, static_cast<std::size_t>(length));
    }
};

HttpsTestServer::HttpsTestServer(const std::string& hostName)
    : HttpsTestServer(hostName, std::make_shared<Credentials>(hostName)) {}

HttpsTestServer::HttpsTestServer(const std::string& hostName,
                                 std::shared_ptr<Credentials> credentials)
    : HttpTestServer(
          std::make_unique<httplib::SSLServer>(credentials->cert.get(), credentials->key.get())),
      credentials_(std::move(credentials)),
      hostName_(hostName),
      caPem_(credentials_->Pem()) {}

std::string HttpsTestServer::UrlFor(const std::string& path) const {
    return "https://" + hostName_ + ":" + std::to_string(port()) + path;
}

}  // namespace Tessel::testing
