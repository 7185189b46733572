// The HTTP example end to end: its server on a free loopback port and the game run by
// `tessel run` against it, as examples/http/run.sh runs them.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace Tessel {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, which TearDown relies on.
std::string ReadText(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// SetUp launches the example server in the background and learns its port from a file. The test
// then runs the game as a separate process and judges both by their captured output.
class HttpExampleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps test processes running at the same time out of each
        // other's files.
        scratch_ =
            fs::temp_directory_path() / ("tessel-http-example-" + std::to_string(::getpid()));
        fs::create_directories(scratch_);
        // The shell writes its own process id and then becomes the server through exec, so the pid
        // file names the server itself. The trailing "&" lets std::system return while it runs.
        const std::string command = "sh -c 'echo $$ > " + (scratch_ / "pid").string() + "; exec " +
                                    TESSEL_EXAMPLE_HTTP_SERVER + " --port-file " +
                                    (scratch_ / "port").string() + " >" +
                                    (scratch_ / "server.out").string() + " 2>&1' &";
        // Zero means only that the background launch worked; the port file below shows that the
        // server came up.
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Waits for up to 2000 sleeps of 5 ms, about ten seconds.
        for (int i = 0; i < 2000 && !fs::exists(scratch_ / "port"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(scratch_ / "port")) << "the example server did not start";
        port_ = std::stoi(ReadText(scratch_ / "port"));
    }
    void TearDown() override {
        // The server stops by itself after the game's goodbye; this ends it otherwise.
        const std::string pid = ReadText(scratch_ / "pid");
        // The pid is empty if the file was never written, and std::stoi would throw on it.
        if (!pid.empty())
            ::kill(std::stoi(pid), SIGTERM);
        fs::remove_all(scratch_);
    }

    fs::path scratch_;
    int port_ = 0;
};

TEST_F(HttpExampleTest, DownloadsUploadsReportsTheErrorAndQuits) {
    // The variable is set for this one command only, and the frame limit ends the run even if the
    // script never quits.
    const std::string command =
        "TESSEL_EXAMPLE_SERVER=http://127.0.0.1:" + std::to_string(port_) + " " + TESSEL_CLI +
        " run " + TESSEL_EXAMPLE_HTTP_DIR + " --frames 3000 --persistent " +
        (scratch_ / "persistent").string() + " >" + (scratch_ / "game.out").string() + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string out = ReadText(scratch_ / "game.out");
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    const char* expected[] = {
        "[http example] download started: true",
        "[http example] news: 99 bytes, headline \"The stone golem is back\", 2 items",
        "[http example] score uploaded",
        "[http example] missing page: HTTP/1.1 404 Not Found",
        "[http example] done, quitting",
    };
    // Each search starts at the previous match, so the lines must appear in this order, though
    // other output may stand between them.
    std::size_t from = 0;
    for (const char* line : expected) {
        const std::size_t found = out.find(line, from);
        ASSERT_NE(found, std::string::npos) << "missing: " << line << "\n" << out;
        from = found;
    }
    // The server's own output confirms that the score arrived, beyond the game's word for it.
    EXPECT_NE(ReadText(scratch_ / "server.out").find("server: score {"), std::string::npos);
}

}  // namespace
}  // namespace Tessel
