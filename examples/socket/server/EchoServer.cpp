// A local echo server for the socket example: it speaks the channel's frames (a 16-byte
// little-endian header whose first field counts the bytes after it, then the payload)
// and sends every frame back unchanged. It also reads the example's protobuf payloads
// with the generated C++ classes and prints one line for each frame:
// "frame type 1: chat 1 from ada: hello", "frame type 2: move 2 of player 7",
// or that the payload is not a message of its packet type.
//
//   tessel_socket_echo_server [PORT] [--once]
//
// PORT 0 (the default) picks a free port. The first line printed is
// "echo server listening on 127.0.0.1:PORT". With --once the server ends after its first
// client has gone.

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "socketdemo.pb.h"

namespace {

// Frames larger than this are refused: the connection is closed.
constexpr std::uint32_t kMaxPayload = 10 * 1024 * 1024;

// The example's packet types.
constexpr std::uint16_t kChat = 1;
constexpr std::uint16_t kMove = 2;

std::string Describe(std::uint16_t type, const std::vector<std::uint8_t>& payload) {
    const void* data = payload.data();
    const int size = static_cast<int>(payload.size());
    std::string line = "frame type " + std::to_string(type) + ": ";
    if (socketdemo::Chat chat; type == kChat && chat.ParseFromArray(data, size))
        return line + "chat " + std::to_string(chat.seq()) + " from " + chat.sender().name() +
               ": " + chat.text();
    if (socketdemo::Move move; type == kMove && move.ParseFromArray(data, size))
        return line + "move " + std::to_string(move.seq()) + " of player " +
               std::to_string(move.player_id());
    return line + std::to_string(payload.size()) + " bytes that are not a message of its type";
}

void Echo(asio::ip::tcp::socket socket) {
    std::array<std::uint8_t, 16> header{};
    std::vector<std::uint8_t> payload;
    std::error_code error;
    while (true) {
        asio::read(socket, asio::buffer(header), error);
        if (error)
            return;
        const std::uint32_t size = header[0] | header[1] << 8 | header[2] << 16 |
                                   static_cast<std::uint32_t>(header[3]) << 24;
        const std::uint32_t length = size >= 12 ? size - 12 : 0;
        if (length > kMaxPayload) {
            std::cerr << "refusing a frame of " << length << " bytes\n";
            return;
        }
        payload.resize(length);
        asio::read(socket, asio::buffer(payload), error);
        if (error)
            return;
        const std::uint16_t type = static_cast<std::uint16_t>(header[12] | header[13] << 8);
        // One write per line, so that lines of concurrent clients do not mix.
        std::cout << Describe(type, payload) + "\n" << std::flush;
        const std::array<asio::const_buffer, 2> frame = {asio::buffer(header),
                                                         asio::buffer(payload)};
        asio::write(socket, frame, error);
        if (error)
            return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int port = 0;
    bool once = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--once")
            once = true;
        else
            port = std::atoi(argv[i]);
    }
    if (port < 0 || port > 65535) {
        std::cerr << "usage: tessel_socket_echo_server [PORT] [--once]\n";
        return 2;
    }
    asio::io_context context;
    asio::ip::tcp::acceptor acceptor(
        context, {asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)});
    std::cout << "echo server listening on 127.0.0.1:" << acceptor.local_endpoint().port()
              << std::endl;
    while (true) {
        asio::ip::tcp::socket socket(context);
        std::error_code error;
        acceptor.accept(socket, error);
        if (error)
            continue;
        socket.set_option(asio::ip::tcp::no_delay(true), error);
        if (once) {
            Echo(std::move(socket));
            return 0;
        }
        std::thread(Echo, std::move(socket)).detach();
    }
}
