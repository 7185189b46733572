#include "tests/dap/DapClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace tessel_dap_test {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

DapClient::DapClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        throw std::runtime_error("cannot connect to the debugger");
    }
}

DapClient::~DapClient() {
    ::close(fd_);
}

void DapClient::SendRaw(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

bool DapClient::Fill() {
    pollfd fd{fd_, POLLIN, 0};
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        if (::poll(&fd, 1, 100) <= 0)
            continue;
        char bytes[65536];
        const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
        if (n <= 0)
            return false;
        buffer_.append(bytes, static_cast<std::size_t>(n));
        return true;
    }
    return false;
}

std::optional<json> DapClient::Read() {
    while (true) {
        const std::size_t end = buffer_.find("\r\n\r\n");
        if (end != std::string::npos) {
            const std::size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, end));
            if (buffer_.size() >= end + 4 + length) {
                json message = json::parse(buffer_.substr(end + 4, length));
                buffer_.erase(0, end + 4 + length);
                return message;
            }
        }
        if (!Fill())
            return std::nullopt;
    }
}

json DapClient::Request(const std::string& command, json arguments) {
    const int seq = seq_++;
    const std::string body = json{
        {"seq", seq},
        {"type", "request"},
        {"command", command},
        {"arguments", arguments}}.dump();
    SendRaw("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        const auto message = Read();
        if (!message)
            break;
        if (message->value("type", "") == "response" && message->value("request_seq", 0) == seq)
            return *message;
        if (message->value("type", "") == "event")
            events_.push_back(*message);
    }
    return {{"success", false}, {"message", "no response"}};
}

std::optional<json> DapClient::WaitEvent(const std::string& event,
                                         const std::function<bool(const json&)>& match) {
    const auto fits = [&](const json& message) {
        return message.value("event", "") == event && (!match || match(message));
    };
    for (auto it = events_.begin(); it != events_.end(); ++it)
        if (fits(*it)) {
            json found = *it;
            events_.erase(it);
            return found;
        }
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
        const auto message = Read();
        if (!message)
            break;
        if (fits(*message))
            return message;
        if (message->value("type", "") == "event")
            events_.push_back(*message);
    }
    return std::nullopt;
}

bool DapClient::WaitClosed() {
    while (const auto message = Read())
        if (message->value("type", "") == "event")
            events_.push_back(*message);
    char byte;
    return ::recv(fd_, &byte, 1, MSG_DONTWAIT) == 0;
}

void DapClient::Start(const std::function<void(DapClient&)>& configure) {
    Request("initialize", {{"adapterID", "tessel"}, {"linesStartAt1", true}});
    Request("attach");
    if (configure)
        configure(*this);
    Request("configurationDone");
}

std::vector<json> DapClient::Kept(const std::string& event) const {
    std::vector<json> kept;
    for (const json& message : events_)
        if (message.value("event", "") == event)
            kept.push_back(message);
    return kept;
}

}  // namespace tessel_dap_test
