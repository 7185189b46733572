// The socket example end to end: the built echo server and `tessel run` on the example's
// Lua client, as its run script starts them. The payloads are protobuf messages: the client
// encodes them with pb, the server reads them with the generated C++ classes, and the
// client decodes the echoed replies. Real-time pacing: the connect timeout counts game
// seconds, which a virtual clock (--fast) runs through faster than a real connect.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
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

// Each of `expected` occurs in `text`, in this order.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> expected,
                   const std::string& context) {
    std::size_t from = 0;
    for (const char* line : expected) {
        const std::size_t found = text.find(line, from);
        ASSERT_NE(found, std::string::npos) << line << "\n" << context;
        from = found;
    }
}

// The rest of the server's output, up to its end.
std::string ReadToEnd(FILE* stream) {
    std::string text;
    char chunk[256];
    while (std::fgets(chunk, sizeof chunk, stream))
        text += chunk;
    return text;
}

TEST(SocketExampleTest, TheClientGetsEveryDecodedReplyAndQuits) {
    FILE* server = ::popen(TESSEL_SOCKET_ECHO_SERVER " 0 --once", "r");
    ASSERT_NE(server, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, server), nullptr);
    const std::string banner = line;
    const auto colon = banner.rfind(':');
    ASSERT_NE(colon, std::string::npos) << banner;
    const std::string port = std::to_string(std::stoi(banner.substr(colon + 1)));

    TempDir dir;
    // Strict: quitting soon after the connect must leave nothing behind, the connect
    // timeout's check included.
    const Outcome outcome = RunTessel(dir.path(),
                                      std::string("run ") + TESSEL_SOCKET_EXAMPLE_DIR +
                                          " --report=strict --frames 3000 --persistent " +
                                          (dir.path() / "persistent").string(),
                                      "TESSEL_ECHO_PORT=" + port);
    if (outcome.out.find("[socket demo] connected") == std::string::npos)
        Knock(std::stoi(port));
    const std::string served = ReadToEnd(server);
    EXPECT_EQ(::pclose(server), 0);  // it ended when its one client had gone
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out << outcome.err;
    // The sizes are the header's 12 bytes plus the protobuf encodings; the third chat's
    // channel is the zero value WORLD, absent on the wire and filled in by the client.
    ExpectInOrder(outcome.out,
                  {
                      "[socket demo] connected (socket type 1, attempt 1)",
                      "[socket demo] reply 1: oid=1 type=1 size=42 chat 1 from ada (level 12) on "
                      "TEAM: \"hello\" mentioning bo, cy",
                      "[socket demo] reply 2: oid=2 type=2 size=26 move 2: player 7 to (3.5, -2)",
                      "[socket demo] reply 3: oid=3 type=1 size=34 chat 3 from ada (level 12) on "
                      "WORLD: \"goodbye\"",
                      "[socket demo] disconnected (socket type 1)",
                      "[socket demo] quitting: all replies received",
                  },
                  outcome.out + outcome.err);
    // What the Lua client encoded, the server's generated classes read.
    ExpectInOrder(served,
                  {
                      "frame type 1: chat 1 from ada: hello\n",
                      "frame type 2: move 2 of player 7\n",
                      "frame type 1: chat 3 from ada: goodbye\n",
                  },
                  served);
}

// Without a usable message schema the client cannot encode anything: the launch fails
// and says why, before it connects.
TEST(SocketExampleTest, AGameWithoutAUsableSchemaDoesNotLaunch) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        std::function<void(const fs::path& scratch, const fs::path& game)> damage;
        const char* error;
    };
    const Case cases[] = {
        {"the bundle file is missing",
         [](const fs::path&, const fs::path& game) {
             fs::remove(game / "gameres" / "proto" / "socketdemo.ab");
         },
         "socket demo: no message schema: cannot load the TextAsset socketdemo of the bundle "
         "proto/socketdemo"},
        {"the bundle holds bytes that are not a descriptor set",
         [](const fs::path& scratch, const fs::path& game) {
             const fs::path source = scratch / "assets";
             fs::create_directories(source);
             std::ofstream(source / "bundles.json")
                 << R"({"version": 1, "bundles": {"proto/socketdemo": {"file": )"
                    R"("proto/socketdemo.ab", "assets": [{"name": "socketdemo", "type": )"
                    R"("TextAsset", "file": "socketdemo.pb"}]}}})";
             std::ofstream(source / "socketdemo.pb") << "not a descriptor set";
             const Outcome built = RunTessel(
                 scratch, "bundle build " + source.string() + " " + (game / "gameres").string());
             ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
         },
         "socket demo: no message schema: the bytes are not a serialized FileDescriptorSet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path game = dir.path() / "game";
        fs::copy(TESSEL_SOCKET_EXAMPLE_DIR, game, fs::copy_options::recursive);
        c.damage(dir.path(), game);

        const Outcome outcome =
            RunTessel(dir.path(), "run " + game.string() + " --fast --frames 10 --persistent " +
                                      (dir.path() / "persistent").string());
        EXPECT_EQ(outcome.exitCode, 1) << outcome.out << outcome.err;
        EXPECT_NE(outcome.err.find(c.error), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.out.find("[socket demo] connecting"), std::string::npos) << outcome.out;
    }
}

}  // namespace
}  // namespace Tessel::testing
