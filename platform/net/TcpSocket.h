#pragma once
// One TCP socket shared by the thread that connects it and the threads that read and
// write it. The connect is asynchronous and runs on the I/O thread; reads and writes
// block on the caller's thread. Close works from any thread: it ends a pending connect,
// wakes a blocked read or write and makes later ones fail. The descriptor itself is
// closed when the last holder lets go, so no thread ever uses a reused descriptor.
// A connected socket sends without delay (TCP_NODELAY).

#include <sys/uio.h>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>

namespace net {

class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
  public:
    using ConnectDone = std::function<void(const std::error_code& error)>;

    // A stream socket of the end point's family (IPv4 or IPv6).
    static std::shared_ptr<TcpSocket> Open(const asio::ip::tcp::endpoint& endpoint);
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    bool ipv6() const { return ipv6_; }
    // The operating system's descriptor, for reading socket options; valid while this
    // object lives.
    int descriptor() const { return descriptor_; }

    // Starts connecting; `done` runs once on the I/O thread with the outcome (an aborted
    // error when Close came first).
    void BeginConnect(const asio::ip::tcp::endpoint& endpoint, ConnectDone done);

    // True once a connect has succeeded, until Close.
    bool Connected() const { return connected_.load(std::memory_order_acquire); }
    bool Closed() const { return closed_.load(std::memory_order_acquire); }

    // Any thread; a second call does nothing.
    void Close();
    // Wakes a read blocked on this socket (it returns 0); writing still works.
    void ShutdownReceive();

    // Blocking. Bytes read, 0 when the peer has closed; throws std::system_error.
    std::size_t Receive(std::uint8_t* data, std::size_t size);
    // Blocking; one send call. Bytes written; throws std::system_error.
    std::size_t Send(const std::uint8_t* data, std::size_t size);
    // Blocking; one send call writing the parts in order. Bytes written; throws
    // std::system_error.
    std::size_t Send(const iovec* parts, std::size_t count);

  private:
    TcpSocket(const asio::ip::tcp::endpoint& endpoint);
    // Once connected: blocking, no send delay.
    void PrepareForWorkers();

    asio::ip::tcp::socket socket_;  // used on the I/O thread only, after construction
    int descriptor_ = -1;
    bool ipv6_ = false;
    std::atomic<bool> connected_{false};
    std::atomic<bool> closed_{false};
};

}  // namespace net
