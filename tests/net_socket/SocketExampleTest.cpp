// The socket example end to end: the built echo server and `tessel run` on the example's
// Lua client, as its run script starts them. Real-time pacing: the connect timeout counts
// game seconds, which a virtual clock (--fast) runs through faster than a real connect.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/launch/Command.h"

namespace Tessel::testing {
namespace {

// Connects and hangs up, so that a server still waiting for its one client ends.
void Knock(int port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::close(descriptor);
}

TEST(SocketExampleTest, TheClientGetsEveryReplyAndQuits) {
    FILE* server = ::popen(TESSEL_SOCKET_ECHO_SERVER " 0 --once", "r");
    ASSERT_NE(server, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
    const std::string banner = line;
    const auto colon = banner.rfind(':');
    ASSERT_NE(colon, std::string::npos) << banner;
    const std::string port = std::to_string(std::stoi(banner.substr(colon + 1)));

    TempDir dir;
    const Outcome outcome =
        RunTessel(dir.path(),
                  std::string("run ") + TESSEL_SOCKET_EXAMPLE_DIR + " --frames 3000 --persistent " +
                      (dir.path() / "persistent").string(),
                  "TESSEL_ECHO_PORT=" + port);
    if (outcome.out.find("[socket demo] connected") == std::string::npos)
        Knock(std::stoi(port));
    EXPECT_EQ(::pclose(server), 0);  // it ended when its one client had gone
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    std::size_t from = 0;
    for (const char* expected : {
             "[socket demo] connected (socket type 1, attempt 1)",
             "[socket demo] reply 1: oid=1 type=1 size=21 text=\"hello\"",
             "[socket demo] reply 2: oid=2 type=1 size=39 text=\"from the socket example\"",
             "[socket demo] reply 3: oid=3 type=1 size=23 text=\"goodbye\"",
             "[socket demo] disconnected (socket type 1)",
             "[socket demo] quitting: all replies received",
         }) {
        const std::size_t found = outcome.out.find(expected, from);
        ASSERT_NE(found, std::string::npos) << expected << "\n" << outcome.out << outcome.err;
        from = found;
    }
}

}  // namespace
}  // namespace Tessel::testing
