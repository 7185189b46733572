#pragma once
// A real HTTP server on 127.0.0.1 (a free port) for tests of the web layer. Tests add
// routes on server() before Start(); every request is recorded before it is handled.
// Bodies are not recorded (they arrive after routing); handlers read them. Helpers add
// the misbehaving routes tests need: one that never answers until the server
// stops, ones whose body arrives a chunk at a time when the test allows it, and one
// whose body never ends. The listen backlog takes many connections at once.
//
// HttpsTestServer is the same over TLS with a certificate made for one host name, which
// only a client trusting CaPem() accepts.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tessel::testing {

struct SeenRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    httplib::Params params;
    // The TLS server name the client sent ("" without TLS or without the extension).
    std::string serverName;

    // The value of the query parameter, or "" when absent.
    std::string Param(const std::string& name) const;

    // The value of the header (first one), or "" when absent.
    std::string Header(const std::string& name) const;
    std::size_t HeaderCount(const std::string& name) const { return headers.count(name); }
};

class HttpTestServer {
  public:
    static constexpr int kListenBacklog = 1024;

    HttpTestServer();
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    httplib::Server& server() { return server_; }
    // Binds and starts serving; returns once requests are accepted.
    void Start();
    int port() const { return port_; }
    // "127.0.0.1:<port>".
    std::string Authority() const;
    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path) const;
    // The kernel's backlog of the listening socket (0 before Start).
    int ListenBacklog() const;

    // Requests seen so far (all, or those for one path).
    std::vector<SeenRequest> Seen() const;
    std::vector<SeenRequest> Seen(const std::string& path) const;

    // GET path is read but never answered; the handler ends when the server stops.
    void Stall(const std::string& path);
    // GET path answers 200 with a body of chunks * chunkSize bytes of 'x' (its length
    // announced), sending each chunk only after a call of AllowChunk.
    void Drip(const std::string& path, std::size_t chunks, std::size_t chunkSize);
    // The same without announcing the length (chunked transfer coding).
    void DripChunked(const std::string& path, std::size_t chunks, std::size_t chunkSize);
    void AllowChunk();
    // GET path answers 200 with 'x' bytes until the client goes away or the server stops:
    // chunked, or announcing a Content-Length of `announced` when it is not 0.
    void Endless(const std::string& path, std::size_t announced = 0);

  protected:
    // For a server that serves another protocol on the same routes.
    explicit HttpTestServer(std::unique_ptr<httplib::Server> server);

  private:
    void Configure();
    // Waits until pred or the server stops; false when it stopped.
    template <class Pred>
    bool WaitFor(Pred pred);

    std::unique_ptr<httplib::Server> owned_;
    httplib::Server& server_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenRequest> seen_;
    std::size_t allowedChunks_ = 0;
    bool stopping_ = false;
};

class HttpsTestServer : public HttpTestServer {
  public:
    // A server whose certificate names hostName (and nothing else).
    explicit HttpsTestServer(const std::string& hostName);
    // The certificate, PEM-encoded, for a client to trust.
    const std::string& CaPem() const { return caPem_; }
    // "https://<hostName>:<port>" + path: the host name must be routed to 127.0.0.1.
    std::string UrlFor(const std::string& path) const;

  private:
    struct Credentials;
    HttpsTestServer(const std::string& hostName, std::shared_ptr<Credentials> credentials);

    std::shared_ptr<Credentials> credentials_;
    std::string hostName_;
    std::string caPem_;
};

}  // namespace Tessel::testing
