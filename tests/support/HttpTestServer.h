#pragma once
// A real HTTP server on 127.0.0.1 (a free port) for tests of the web layer. Tests add
// routes on server() before Start(); every request is recorded before it is handled.
// Bodies are not recorded (they arrive after routing); handlers read them. Helpers add
// the misbehaving routes tests need: one that never answers until the server
// stops, and one whose body arrives a chunk at a time when the test allows it.

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Tessel::testing {

struct SeenRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;

    // The value of the header (first one), or "" when absent.
    std::string Header(const std::string& name) const;
    std::size_t HeaderCount(const std::string& name) const { return headers.count(name); }
};

class HttpTestServer {
  public:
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

    // Requests seen so far (all, or those for one path).
    std::vector<SeenRequest> Seen() const;
    std::vector<SeenRequest> Seen(const std::string& path) const;

    // GET path is read but never answered; the handler ends when the server stops.
    void Stall(const std::string& path);
    // GET path answers 200 with a body of chunks * chunkSize bytes of 'x' (its length
    // announced), sending each chunk only after a call of AllowChunk.
    void Drip(const std::string& path, std::size_t chunks, std::size_t chunkSize);
    void AllowChunk();

  private:
    // Waits until pred or the server stops; false when it stopped.
    template <class Pred>
    bool WaitFor(Pred pred);

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SeenRequest> seen_;
    std::size_t allowedChunks_ = 0;
    bool stopping_ = false;
};

}  // namespace Tessel::testing
