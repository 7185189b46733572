#include "tests/dap/GameProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/dap/DapClient.h"

namespace tessel_dap_test {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

GameProcess::GameProcess(const std::filesystem::path& scratch,
                         const std::vector<std::string>& arguments)
    : out_(scratch / "game.out"), err_(scratch / "game.err") {
    std::vector<std::string> argv = {TESSEL_CLI, "run"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& argument : argv)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, TESSEL_CLI, &actions, nullptr, pointers.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
}

GameProcess::~GameProcess() {
    if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) != pid_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool GameProcess::WaitForOutput(const std::string& text) {
    const auto deadline = Clock::now() + DapClient::kPatience;
    while (Clock::now() < deadline) {
        if (ReadAll(out_).find(text) != std::string::npos ||
            ReadAll(err_).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int GameProcess::Port() {
    constexpr std::string_view kLine = "debugger listening on 127.0.0.1:";
    if (!WaitForOutput(std::string(kLine)))
        return 0;
    const std::string out = ReadAll(out_);
    return std::stoi(out.substr(out.find(kLine) + kLine.size()));
}

std::optional<int> GameProcess::WaitExit() {
    if (pid_ <= 0)
        return std::nullopt;
    const auto deadline = Clock::now() + DapClient::kPatience;
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
}

std::string GameProcess::Stdout() const {
    return ReadAll(out_);
}

std::string GameProcess::Stderr() const {
    return ReadAll(err_);
}

}  // namespace tessel_dap_test
