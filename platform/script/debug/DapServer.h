#pragma once
// The debug adapter connection: listens on 127.0.0.1:port on a thread of its own, serves
// one client at a time (a second connection gets an output event saying so and is
// closed) and hands each received message to the main thread through a bounded inbox:
// when kMaxInbox messages wait, the thread stops reading from the client until the main
// thread takes some (the client's writes then block). A message that is not valid JSON
// (or nests deeper than kMaxDepth) is answered with an error response and skipped; a
// broken frame (see DapReader) is answered with an error response and the connection is
// closed. A "pause" request also raises a flag the script hook polls, so a pause reaches
// code that keeps the main thread busy. Sending is safe from any thread; a send that
// cannot complete within kSendTimeout closes the connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

namespace script::debug {

class DapServer {
  public:
    static constexpr std::size_t kMaxInbox = 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr std::chrono::seconds kSendTimeout{5};

    struct Incoming {
        enum class Kind { Connected, Message, Closed };
        Kind kind;
        nlohmann::json message;  // Message only
    };

    // Binds 127.0.0.1:port (0: any free port) and starts the thread; throws
    // std::runtime_error when the port cannot be bound.
    explicit DapServer(int port);
    ~DapServer();
    DapServer(const DapServer&) = delete;
    DapServer& operator=(const DapServer&) = delete;

    int port() const { return port_; }

    // Sends to the current client with the next sequence number; dropped without one.
    void Send(nlohmann::json message);
    // The next incoming item, waiting at most `timeout` (zero: no wait).
    std::optional<Incoming> Receive(std::chrono::milliseconds timeout);
    // True once per pause request received since the last call.
    bool TakePause() { return pauseRequested_.exchange(false, std::memory_order_acq_rel); }
    // Closes the current client's connection at once (a Closed item follows).
    void CloseClient();

  private:
    struct Connection;
    void Serve();
    void Accept();
    void ReadClient(const std::shared_ptr<Connection>& connection);
    void Push(Incoming item);
    // Drops the connection if it is still the client's; the first to do so reports Closed.
    void EndClient(const std::shared_ptr<Connection>& connection);
    std::shared_ptr<Connection> client() const;

    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> pauseRequested_{false};
    std::atomic<std::int64_t> seq_{1};

    mutable std::mutex clientMutex_;
    std::shared_ptr<Connection> client_;  // guarded by clientMutex_

    std::mutex inboxMutex_;
    std::condition_variable inboxReady_;
    std::deque<Incoming> inbox_;

    std::thread thread_;
};

// A DAP error response to `request` (its seq and command; 0 and "" when unknown).
nlohmann::json ErrorResponse(const nlohmann::json& request, const std::string& message);

}  // namespace script::debug
