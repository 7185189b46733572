// The HTTP example's server on 127.0.0.1: gzip-compressed news, a score upload, and /bye,
// after which it stops. It stops by itself after two minutes in any case.
//   tessel_example_http_server --port-file PATH   (writes the chosen port to PATH)

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "bytes/ZipLibUtils.h"

namespace {

constexpr auto kLifetime = std::chrono::minutes(2);

constexpr const char* kNews = R"({"headline":"The stone golem is back","items":[)"
                              R"("Double rewards this weekend","New hero portraits"]})";

std::string GzipOf(const std::string& text) {
    const auto packed =
        Tessel::ZipLibUtils::Compress(std::vector<uint8_t>(text.begin(), text.end())).value();
    return std::string(packed.begin(), packed.end());
}

void WritePort(const std::string& path, int port) {
    const std::string partial = path + ".partial";
    std::ofstream(partial) << port << "\n";
    std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
    std::string portFile;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--port-file")
            portFile = argv[i + 1];

    httplib::Server server;
    const std::string news = GzipOf(kNews);
    server.Get("/news.json.gz", [&news](const httplib::Request&, httplib::Response& response) {
        response.set_content(news, "application/octet-stream");
    });
    server.Post("/score", [](const httplib::Request& request, httplib::Response& response) {
        std::cout << "server: score " << request.body << std::endl;
        response.set_content("ok", "text/plain");
    });
    std::atomic<bool> goodbye{false};
    server.Get("/bye", [&goodbye](const httplib::Request&, httplib::Response& response) {
        response.set_content("bye", "text/plain");
        goodbye = true;
    });

    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "server: cannot bind a port on 127.0.0.1\n";
        return 1;
    }
    std::cout << "server: listening on 127.0.0.1:" << port << std::endl;
    if (!portFile.empty())
        WritePort(portFile, port);
    // Stops the server after /bye or at the end of its lifetime.
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        const auto end = std::chrono::steady_clock::now() + kLifetime;
        while (!finished) {
            if (goodbye || std::chrono::steady_clock::now() >= end)
                server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    server.listen_after_bind();
    finished = true;
    watcher.join();
    std::cout << "server: stopped" << std::endl;
    return 0;
}
