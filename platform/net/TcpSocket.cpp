#include "platform/net/TcpSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <asio/post.hpp>

#include <cerrno>
#include <utility>

#include "platform/net/IoThread.h"

namespace net {

TcpSocket::TcpSocket(const asio::ip::tcp::endpoint& endpoint)
    : socket_(IoThread::Context(), endpoint.protocol()),
      descriptor_(socket_.native_handle()),
      ipv6_(endpoint.address().is_v6()) {}

std::shared_ptr<TcpSocket> TcpSocket::Open(const asio::ip::tcp::endpoint& endpoint) {
    return std::shared_ptr<TcpSocket>(new TcpSocket(endpoint));
}

TcpSocket::~TcpSocket() {
    std::error_code ignored;
    socket_.close(ignored);
}

void TcpSocket::BeginConnect(const asio::ip::tcp::endpoint& endpoint, ConnectDone done) {
    asio::post(IoThread::Context(),
               [self = shared_from_this(), endpoint, done = std::move(done)]() mutable {
                   if (self->Closed()) {
                       done(asio::error::operation_aborted);
                       return;
                   }
                   self->socket_.async_connect(
                       endpoint, [self, done = std::move(done)](const std::error_code& error) {
                           std::error_code outcome = error;
                           if (!outcome && self->Closed())
                               outcome = asio::error::operation_aborted;
                           if (!outcome) {
                               self->PrepareForWorkers();
                               self->connected_.store(true, std::memory_order_release);
                           }
                           done(outcome);
                       });
               });
}

void TcpSocket::PrepareForWorkers() {
    // asio made the descriptor non-blocking; the workers block on it.
    const int flags = ::fcntl(descriptor_, F_GETFL);
    ::fcntl(descriptor_, F_SETFL, flags & ~O_NONBLOCK);
    // Small requests go out at once instead of waiting for the peer's delayed
    // acknowledgement of the previous frame.
    const int one = 1;
    ::setsockopt(descriptor_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void TcpSocket::Close() {
    if (closed_.exchange(true, std::memory_order_acq_rel))
        return;
    connected_.store(false, std::memory_order_release);
    ::shutdown(descriptor_, SHUT_RDWR);
    asio::post(IoThread::Context(), [self = shared_from_this()] {
        std::error_code ignored;
        self->socket_.cancel(ignored);
    });
}

void TcpSocket::ShutdownReceive() {
    ::shutdown(descriptor_, SHUT_RD);
}

std::size_t TcpSocket::Receive(std::uint8_t* data, std::size_t size) {
    while (true) {
        const ssize_t count = ::recv(descriptor_, data, size, 0);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw std::system_error(errno, std::system_category(), "receive");
    }
}

std::size_t TcpSocket::Send(const std::uint8_t* data, std::size_t size) {
    if (Closed())
        throw std::system_error(ENOTCONN, std::system_category(), "send");
    while (true) {
        const ssize_t count = ::send(descriptor_, data, size, MSG_NOSIGNAL);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw std::system_error(errno, std::system_category(), "send");
    }
}

std::size_t TcpSocket::Send(const iovec* parts, std::size_t count) {
    if (Closed())
        throw std::system_error(ENOTCONN, std::system_category(), "send");
    msghdr message{};
    message.msg_iov = const_cast<iovec*>(parts);
    message.msg_iovlen = count;
    while (true) {
        const ssize_t sent = ::sendmsg(descriptor_, &message, MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<std::size_t>(sent);
        if (errno != EINTR)
            throw std::system_error(errno, std::system_category(), "send");
    }
}

}  // namespace net
