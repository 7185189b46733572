#pragma once
// A one-shot HTTP endpoint on 127.0.0.1 that keeps the request exactly as it arrived
// (header order and spelling included), answers "200 OK" with an empty body and closes.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace Tessel::testing {

class RawHttpCapture {
  public:
    RawHttpCapture() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("the capture endpoint cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { promise_.set_value(Serve()); });
    }
    ~RawHttpCapture() {
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    RawHttpCapture(const RawHttpCapture&) = delete;
    RawHttpCapture& operator=(const RawHttpCapture&) = delete;

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // The whole request (head and body); waits for it.
    std::string Request() { return future_.get(); }

  private:
    std::string Serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0)
            return {};
        std::string received;
        char buffer[4096];
        while (!Complete(received)) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(count));
        }
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(connection);
        return received;
    }
    // Head received, and as much body as its Content-Length announces.
    static bool Complete(const std::string& received) {
        const std::size_t headEnd = received.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return false;
        const std::size_t field = received.find("Content-Length: ");
        const std::size_t body =
            field < headEnd ? std::strtoul(received.c_str() + field + 16, nullptr, 10) : 0;
        return received.size() >= headEnd + 4 + body;
    }

    int listener_ = -1;
    int port_ = 0;
    std::promise<std::string> promise_;
    std::future<std::string> future_ = promise_.get_future();
    std::thread thread_;
};

}  // namespace Tessel::testing
