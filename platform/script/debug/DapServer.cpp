#include "platform/script/debug/DapServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/script/debug/DapReader.h"

namespace script::debug {

struct DapServer::Connection {
    explicit Connection(int socket) : fd(socket) {}
    ~Connection() { ::close(fd); }
    const int fd;
    std::mutex writeMutex;
    bool open = true;  // guarded by writeMutex
    DapReader reader;  // the server thread's only

    // Writes the framed message; false (and closed) when the peer does not take it.
    bool Write(const std::string& framed) {
        std::lock_guard lock(writeMutex);
        std::size_t sent = 0;
        while (open && sent < framed.size()) {
            const ssize_t n = ::send(fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ShutdownLocked();
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return open;
    }
    void Shutdown() {
        std::lock_guard lock(writeMutex);
        ShutdownLocked();
    }
    void ShutdownLocked() {
        if (open)
            ::shutdown(fd, SHUT_RDWR);
        open = false;
    }
};

namespace {

std::string Frame(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string Dump(const nlohmann::json& message) {
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

nlohmann::json ErrorResponse(const nlohmann::json& request, const std::string& message) {
    const bool known = request.is_object();
    const bool hasSeq = known && request.contains("seq") && request["seq"].is_number_integer();
    const bool hasCommand = known && request.contains("command") && request["command"].is_string();
    return {{"type", "response"},
            {"request_seq", hasSeq ? request["seq"] : nlohmann::json(0)},
            {"command", hasCommand ? request["command"] : nlohmann::json("")},
            {"success", false},
            {"message", message}};
}

DapServer::DapServer(int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(std::string("cannot create the debugger socket: ") +
                                 std::strerror(errno));
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 4) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(listenFd_);
        throw std::runtime_error(
            "cannot listen for a debugger on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("cannot create the debugger's wake pipe");
    }
    thread_ = std::thread([this] { Serve(); });
}

DapServer::~DapServer() {
    stopping_.store(true);
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &byte, 1);
    thread_.join();
    if (const std::shared_ptr<Connection> connection = client())
        EndClient(connection);
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::shared_ptr<DapServer::Connection> DapServer::client() const {
    std::lock_guard lock(clientMutex_);
    return client_;
}

void DapServer::Send(nlohmann::json message) {
    const std::shared_ptr<Connection> connection = client();
    if (!connection)
        return;
    message["seq"] = seq_.fetch_add(1);
    connection->Write(Frame(Dump(message)));
}

std::optional<DapServer::Incoming> DapServer::Receive(std::chrono::milliseconds timeout) {
    std::unique_lock lock(inboxMutex_);
    if (inbox_.empty() && timeout.count() > 0)
        inboxReady_.wait_for(lock, timeout, [this] { return !inbox_.empty(); });
    if (inbox_.empty())
        return std::nullopt;
    Incoming item = std::move(inbox_.front());
    inbox_.pop_front();
    const bool wasFull = inbox_.size() + 1 == kMaxInbox;
    lock.unlock();
    // The server thread stopped reading while the inbox was full: wake it.
    if (wasFull) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &byte, 1);
    }
    return item;
}

void DapServer::CloseClient() {
    // Ended here rather than when the thread sees the close: a client that reconnects as
    // soon as it sees the end must not be refused.
    if (const std::shared_ptr<Connection> connection = client())
        EndClient(connection);
}

void DapServer::Push(Incoming item) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(item));
    }
    inboxReady_.notify_all();
}

void DapServer::Serve() {
    while (!stopping_.load()) {
        const std::shared_ptr<Connection> connection = client();
        bool inboxFull = false;
        {
            std::lock_guard lock(inboxMutex_);
            inboxFull = inbox_.size() >= kMaxInbox;
        }
        pollfd fds[3] = {{wakePipe_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}, {-1, POLLIN, 0}};
        if (connection && !inboxFull)
            fds[2].fd = connection->fd;
        if (::poll(fds, 3, 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents & POLLIN) {
            char bytes[64];
            [[maybe_unused]] const ssize_t drained = ::read(wakePipe_[0], bytes, sizeof bytes);
        }
        if (fds[1].revents & POLLIN)
            Accept();
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR))
            ReadClient(connection);
    }
}

void DapServer::Accept() {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    auto connection = std::make_shared<Connection>(fd);
    const timeval timeout{static_cast<time_t>(kSendTimeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // A response and the event after it are small writes: without this the second one
    // waits for the peer's delayed acknowledgement.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        std::lock_guard lock(clientMutex_);
        if (!client_) {
            client_ = connection;
            connection.reset();
        }
    }
    if (!connection) {
        Push({Incoming::Kind::Connected, {}});
        return;
    }
    const nlohmann::json refusal = {
        {"seq", 1},
        {"type", "event"},
        {"event", "output"},
        {"body",
         {{"category", "stderr"},
          {"output",
           "tessel: another debugger client is already connected; this connection is "
           "closed\n"}}}};
    connection->Write(Frame(Dump(refusal)));
    connection->Shutdown();
}

void DapServer::ReadClient(const std::shared_ptr<Connection>& connection) {
    char bytes[64 * 1024];
    const ssize_t n = ::recv(connection->fd, bytes, sizeof bytes, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        EndClient(connection);
        return;
    }
    connection->reader.Feed(std::string_view(bytes, static_cast<std::size_t>(n)));
    while (true) {
        DapReader::Result result = connection->reader.Next();
        if (result.status == DapReader::Status::NeedMore)
            return;
        if (result.status == DapReader::Status::Broken) {
            Send(ErrorResponse(nullptr, "unreadable message: " + result.error));
            EndClient(connection);
            return;
        }
        nlohmann::json message;
        if (JsonDepthWithin(result.body, kMaxDepth))
            message = nlohmann::json::parse(result.body, nullptr, false);
        else
            message = nlohmann::json::value_t::discarded;
        if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
            Send(ErrorResponse(message.is_object() ? message : nullptr,
                               "malformed message: not a JSON object with a type"));
            continue;
        }
        if (message["type"] == "request" && message.contains("command") &&
            message["command"] == "pause")
            pauseRequested_.store(true, std::memory_order_release);
        Push({Incoming::Kind::Message, std::move(message)});
    }
}

void DapServer::EndClient(const std::shared_ptr<Connection>& connection) {
    bool current = false;
    {
        std::lock_guard lock(clientMutex_);
        current = client_ == connection;
        if (current)
            client_.reset();
    }
    connection->Shutdown();
    if (current && !stopping_.load())
        Push({Incoming::Kind::Closed, {}});
}

}  // namespace script::debug
