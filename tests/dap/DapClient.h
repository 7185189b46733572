#pragma once
// A debug adapter client for the tests: speaks the protocol's framed JSON over a
// loopback connection, keeps every event it reads, and gives up on a response or an event
// after kPatience (so a fault shows as a failed wait instead of a hung test).

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessel_dap_test {

class DapClient {
  public:
    static constexpr std::chrono::seconds kPatience{30};

    // Connects to 127.0.0.1:port; throws when it cannot.
    explicit DapClient(int port);
    ~DapClient();
    DapClient(const DapClient&) = delete;
    DapClient& operator=(const DapClient&) = delete;

    // Sends a request and returns its response (events read meanwhile are kept).
    nlohmann::json Request(const std::string& command,
                           nlohmann::json arguments = nlohmann::json::object());
    // Sends raw bytes as they are.
    void SendRaw(const std::string& bytes);
    // The first kept or later event named `event` passing `match`, taken out of the kept
    // ones; nullopt after kPatience or when the connection closed.
    std::optional<nlohmann::json> WaitEvent(
        const std::string& event,
        const std::function<bool(const nlohmann::json&)>& match = nullptr);
    // The next message of any kind; nullopt when the connection closed or after kPatience.
    std::optional<nlohmann::json> Read();
    // Whether the server closed the connection (reads until then, at most kPatience).
    bool WaitClosed();
    // initialize + attach + the given breakpoints' setup + configurationDone.
    void Start(const std::function<void(DapClient&)>& configure = nullptr);
    // The events kept so far with this name.
    std::vector<nlohmann::json> Kept(const std::string& event) const;

  private:
    bool Fill();

    int fd_ = -1;
    int seq_ = 1;
    std::string buffer_;
    std::vector<nlohmann::json> events_;
};

}  // namespace tessel_dap_test
