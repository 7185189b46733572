#pragma once
// A loopback TCP server that speaks the socket channel's frames, for tests and
// benchmarks. It listens on an ephemeral port of 127.0.0.1 or ::1 and runs a session
// function on its own thread for every accepted connection. Stopping (or destroying)
// the server wakes every session blocked on its connection and joins all threads.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tessel::testing {

using Bytes = std::vector<std::uint8_t>;

struct WireFrame {
    std::uint32_t size = 12;
    std::uint32_t oid = 0;
    std::uint32_t eid = 0;
    std::uint16_t type = 0;
    std::uint8_t ttl = 0;
    std::uint8_t flag = 0;
    Bytes payload;

    // A frame whose size field matches its payload.
    static WireFrame With(std::uint32_t oid, Bytes payload) {
        WireFrame frame;
        frame.oid = oid;
        frame.size = static_cast<std::uint32_t>(12 + payload.size());
        frame.payload = std::move(payload);
        return frame;
    }
};

inline void PutLittleEndian(Bytes& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::uint64_t GetLittleEndian(const std::uint8_t* in, int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    return value;
}

// The 16 header bytes of a frame (its size field as given, even when wrong).
inline Bytes EncodeHeader(const WireFrame& frame) {
    Bytes out;
    PutLittleEndian(out, frame.size, 4);
    PutLittleEndian(out, frame.oid, 4);
    PutLittleEndian(out, frame.eid, 4);
    PutLittleEndian(out, frame.type, 2);
    PutLittleEndian(out, frame.ttl, 1);
    PutLittleEndian(out, frame.flag, 1);
    return out;
}

inline Bytes EncodeFrame(const WireFrame& frame) {
    Bytes out = EncodeHeader(frame);
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

// One accepted connection, used by its session thread.
class FrameConnection {
  public:
    explicit FrameConnection(int descriptor) : descriptor_(descriptor) {}

    // Reads exactly `size` bytes; false when the peer closed first.
    bool ReadExactly(std::uint8_t* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = ::recv(descriptor_, data + done, size - done, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += static_cast<std::size_t>(count);
        }
        return true;
    }

    // The next whole frame; false at the end of the stream.
    bool ReadFrame(WireFrame& frame) {
        std::uint8_t header[16];
        if (!ReadExactly(header, sizeof header))
            return false;
        frame.size = static_cast<std::uint32_t>(GetLittleEndian(header, 4));
        frame.oid = static_cast<std::uint32_t>(GetLittleEndian(header + 4, 4));
        frame.eid = static_cast<std::uint32_t>(GetLittleEndian(header + 8, 4));
        frame.type = static_cast<std::uint16_t>(GetLittleEndian(header + 12, 2));
        frame.ttl = header[14];
        frame.flag = header[15];
        frame.payload.resize(frame.size >= 12 ? frame.size - 12 : 0);
        return ReadExactly(frame.payload.data(), frame.payload.size());
    }

    bool Write(const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t count =
                ::send(descriptor_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return false;
            done += static_cast<std::size_t>(count);
        }
        return true;
    }
    bool WriteFrame(const WireFrame& frame) { return Write(EncodeFrame(frame)); }

    // Waits (up to `timeout`) for the peer to close; true when it did.
    bool WaitForPeerClose(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::uint8_t byte;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{descriptor_, POLLIN, 0};
            if (::poll(&entry, 1, 50) > 0) {
                const ssize_t count = ::recv(descriptor_, &byte, 1, 0);
                if (count == 0 || (count < 0 && errno != EINTR))
                    return true;
            }
        }
        return false;
    }

    // Ends the stream towards the client.
    void Close() { ::shutdown(descriptor_, SHUT_RDWR); }

  private:
    int descriptor_;
};

class FrameServer {
  public:
    using Session = std::function<void(FrameConnection&)>;

    // Throws std::runtime_error when the address cannot be bound (e.g. no IPv6).
    explicit FrameServer(Session session, bool ipv6 = false) : session_(std::move(session)) {
        listener_ = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            throw std::runtime_error("socket failed");
        int result = -1;
        if (ipv6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            result = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            result = ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        if (result != 0 || ::listen(listener_, 64) != 0) {
            ::close(listener_);
            throw std::runtime_error("cannot listen on the loopback address");
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&bound), &length);
        port_ = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                           : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        host_ = ipv6 ? "::1" : "127.0.0.1";
        acceptor_ = std::thread([this] { AcceptLoop(); });
    }
    ~FrameServer() { Stop(); }
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;

    const std::string& host() const { return host_; }
    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }

    void Stop() {
        if (stopped_.exchange(true))
            return;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();
        ::close(listener_);
        std::lock_guard guard(mutex_);
        for (const auto& session : sessions_)
            ::shutdown(session->descriptor, SHUT_RDWR);
        for (const auto& session : sessions_)
            session->Finish();
        sessions_.clear();
    }

    // Sends every frame back as it came.
    static Session Echo() {
        return [](FrameConnection& connection) {
            WireFrame frame;
            while (connection.ReadFrame(frame))
                if (!connection.WriteFrame(frame))
                    return;
        };
    }

  private:
    void AcceptLoop() {
        while (true) {
            const int descriptor = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (descriptor < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;  // the listener was shut down
            }
            const int one = 1;
            ::setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard guard(mutex_);
            if (stopped_.load()) {
                ::close(descriptor);
                return;
            }
            ReapEndedSessions();
            ++accepted_;
            auto session = std::make_shared<Running>(descriptor);
            session->thread = std::thread([this, session] {
                FrameConnection connection(session->descriptor);
                session_(connection);
                session->ended.store(true);
            });
            sessions_.push_back(std::move(session));
        }
    }

    // One session: its thread, and its connection's descriptor, closed once the thread
    // has been joined.
    struct Running {
        explicit Running(int fd) : descriptor(fd) {}
        void Finish() {
            thread.join();
            ::close(descriptor);
        }
        const int descriptor;
        std::thread thread;
        std::atomic<bool> ended{false};
    };

    // Under mutex_: servers that accept hundreds of connections keep only the live ones.
    void ReapEndedSessions() {
        std::erase_if(sessions_, [](const std::shared_ptr<Running>& session) {
            if (!session->ended.load())
                return false;
            session->Finish();
            return true;
        });
    }

    Session session_;
    int listener_ = -1;
    int port_ = 0;
    std::string host_;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Running>> sessions_;
    std::atomic<int> accepted_{0};
    std::atomic<bool> stopped_{false};
};

// A listener that never completes a handshake: its accept queue is filled, so further
// connects stay pending until they are abandoned. Port 0 when none could be made.
class UnansweredListener {
  public:
    UnansweredListener() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0)
            return;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        for (int i = 0; i < 16; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            fillers_.push_back(filler);
            if (::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                continue;
            pollfd entry{filler, POLLOUT, 0};
            if (::poll(&entry, 1, 300) == 0) {
                port_ = ntohs(address.sin_port);  // this one hangs, so will the next
                return;
            }
        }
    }
    ~UnansweredListener() {
        for (int filler : fillers_)
            ::close(filler);
        ::close(listener_);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    int port() const { return port_; }

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace Tessel::testing
